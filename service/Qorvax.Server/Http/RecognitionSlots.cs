// Bounds the recognitions of the HTTP service: a fixed number of slot threads (one per core by default) run
// them, and a bounded queue holds those that wait for a slot; beyond that a call is refused at once, so that an
// overload is answered with "come back later" instead of a growing backlog. Slots are threads of their own:
// an engine call blocks for tens of milliseconds, which would starve the thread pool that serves the sockets.
using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Qorvax.Server.Http
{
    public sealed class RecognitionSlots : IDisposable
    {
        private abstract class WorkItem
        {
            public abstract void Run();
        }

        private sealed class WorkItem<T> : WorkItem
        {
            private readonly Func<T> _work;
            private readonly CancellationToken _cancellation;
            public readonly TaskCompletionSource<T> Completion =
                new TaskCompletionSource<T>(TaskCreationOptions.RunContinuationsAsynchronously);

            public WorkItem(Func<T> work, CancellationToken cancellation)
            {
                _work = work;
                _cancellation = cancellation;
            }

            public override void Run()
            {
                // A caller that stopped waiting while this waited gets no engine call.
                if (_cancellation.IsCancellationRequested)
                {
                    Completion.TrySetCanceled(_cancellation);
                    return;
                }
                try
                {
                    Completion.TrySetResult(_work());
                }
                catch (Exception e)
                {
                    Completion.TrySetException(e);
                }
            }
        }

        private readonly object _lock = new object();
        private readonly Queue<WorkItem> _queue = new Queue<WorkItem>();
        private readonly Thread[] _threads;
        private int _idle;
        private bool _stopping;

        /// <param name="slots">Calls that run at the same time, at least 1.</param>
        /// <param name="queueLength">Calls that may wait for a slot, at least 0.</param>
        public RecognitionSlots(int slots, int queueLength)
        {
            ArgumentOutOfRangeException.ThrowIfLessThan(slots, 1);
            ArgumentOutOfRangeException.ThrowIfNegative(queueLength);
            QueueLength = queueLength;
            _threads = new Thread[slots];
            for (int i = 0; i < slots; i++)
            {
                _threads[i] = new Thread(Serve) { IsBackground = true, Name = $"recognition slot {i}" };
                _threads[i].Start();
            }
        }

        public int Slots => _threads.Length;
        public int QueueLength { get; }

        /// <summary>Calls that wait for a slot now.</summary>
        public int Waiting
        {
            get
            {
                lock (_lock)
                    return Math.Max(0, _queue.Count - _idle);
            }
        }

        /// <summary>Calls that run in a slot now.</summary>
        public int Running
        {
            get
            {
                lock (_lock)
                    return _threads.Length - _idle;
            }
        }

        /// <summary>
        /// Runs <paramref name="work"/> in a slot, or queues it when all are busy; null when the queue is full
        /// too. A call whose <paramref name="cancellation"/> is cancelled before a slot takes it never runs (its
        /// task is cancelled then); one already running runs to its end. The task completes only once the call
        /// has ended or been skipped, so what the call reads may be released when it completes: a caller that
        /// must not wait that long stops waiting with WaitAsync.
        /// </summary>
        public Task<T>? TryRun<T>(Func<T> work, CancellationToken cancellation)
        {
            var item = new WorkItem<T>(work, cancellation);
            lock (_lock)
            {
                ObjectDisposedException.ThrowIf(_stopping, this);
                if (_queue.Count >= _idle + QueueLength)
                    return null;
                _queue.Enqueue(item);
                Monitor.Pulse(_lock);
            }
            return item.Completion.Task;
        }

        private void Serve()
        {
            while (true)
            {
                WorkItem item;
                lock (_lock)
                {
                    _idle++;
                    while (_queue.Count == 0 && !_stopping)
                        Monitor.Wait(_lock);
                    _idle--;
                    if (_queue.Count == 0)
                        return;
                    item = _queue.Dequeue();
                }
                item.Run();
            }
        }

        /// <summary>Runs what is queued, then ends the slot threads.</summary>
        public void Dispose()
        {
            lock (_lock)
            {
                _stopping = true;
                Monitor.PulseAll(_lock);
            }
            foreach (Thread thread in _threads)
                thread.Join();
        }
    }
}
