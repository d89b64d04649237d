// Bounds the recognitions of the HTTP service: a fixed number of slot threads (one per core by default) run
// them, and a bounded queue holds those that wait for a slot; beyond that a call is refused at once, so that an
// overload is answered with "come back later" instead of a growing backlog. Slots are threads of their own:
// an engine call blocks for tens of milliseconds, which would starve the thread pool that serves the sockets.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Threading;
using System.Threading.Tasks;

namespace Qorvax.Server.Http
{
    public sealed class RecognitionSlots : IDisposable
    {
        private abstract class WorkItem
        {
            /// <summary>Makes the call (or skips it when its caller gave up) and keeps its outcome.</summary>
            public abstract void Run();
            /// <summary>Hands the outcome to the caller.</summary>
            public abstract void Complete();
        }

        private sealed class WorkItem<T> : WorkItem
        {
            private readonly Func<T> _work;
            private readonly CancellationToken _cancellation;
            private T? _result;
            private Exception? _failure;
            private bool _skipped;
            // The caller's continuation (its answer, written to the socket) runs on the slot thread as the call
            // completes, before the slot waits again: handing it to the thread pool would wake another thread
            // for a few microseconds of work, and add that wake-up to every answer.
            public readonly TaskCompletionSource<T> Completion = new TaskCompletionSource<T>();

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
                    _skipped = true;
                    return;
                }
                try
                {
                    _result = _work();
                }
                catch (Exception e)
                {
                    _failure = e;
                }
            }

            public override void Complete()
            {
                if (_skipped)
                    Completion.TrySetCanceled(_cancellation);
                else if (_failure != null)
                    Completion.TrySetException(_failure);
                else
                    Completion.TrySetResult(_result!);
            }
        }

        // One slot thread: it waits on its own signal for the call handed to it.
        private sealed class Slot
        {
            public readonly SemaphoreSlim Signal = new SemaphoreSlim(0);
            public WorkItem? Handed;
        }

        private readonly object _lock = new object();
        private readonly Queue<WorkItem> _queue = new Queue<WorkItem>();
        // Idle slots, the one that finished last on top: a call goes to the thread whose caches (and the engine's
        // per-thread state) are still warm, so that at low load every call runs on the same one or two threads.
        private readonly Stack<Slot> _idle = new Stack<Slot>();
        private readonly Thread[] _threads;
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
                var slot = new Slot();
                _idle.Push(slot);
                _threads[i] = new Thread(() => Serve(slot)) { IsBackground = true, Name = $"recognition slot {i}" };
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
                    return _queue.Count;
            }
        }

        /// <summary>Calls that run in a slot now.</summary>
        public int Running
        {
            get
            {
                lock (_lock)
                    return _threads.Length - _idle.Count;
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
            Slot? slot = null;
            lock (_lock)
            {
                ObjectDisposedException.ThrowIf(_stopping, this);
                if (_idle.Count > 0)
                {
                    slot = _idle.Pop();
                    slot.Handed = item;
                }
                else if (_queue.Count < QueueLength)
                {
                    _queue.Enqueue(item);
                }
                else
                {
                    return null;
                }
            }
            slot?.Signal.Release();
            return item.Completion.Task;
        }

        private void Serve(Slot slot)
        {
            bool justServed = false;
            while (true)
            {
                if (justServed)
                    SpinForNext(slot);
                slot.Signal.Wait();
                justServed = true;
                WorkItem? item = slot.Handed;
                slot.Handed = null;
                while (item != null)
                {
                    item.Run();
                    // The slot is free again before its caller learns the outcome, so that a caller who sends
                    // the next request at once finds it free (the call is handed over once the answer is out).
                    WorkItem done = item;
                    bool stop = false;
                    lock (_lock)
                    {
                        if (_queue.Count > 0)
                        {
                            item = _queue.Dequeue();
                        }
                        else
                        {
                            item = null;
                            if (_stopping)
                                stop = true;
                            else
                                _idle.Push(slot);
                        }
                    }
                    done.Complete();
                    if (stop)
                        return;
                }
                if (Volatile.Read(ref _stopping) && slot.Handed == null)
                    return;
            }
        }

        // How long a slot that has just answered stays awake for the next call before it sleeps: about the time
        // a client takes to read an answer and send its next request over a local network.
        private static readonly long SpinTicks = Stopwatch.Frequency / 1000;

        // Waking a sleeping thread costs a tenth of a millisecond or more on a virtual machine, on every request of
        // a client that sends one after another; a slot that spins briefly is handed the next call at once. The
        // spin yields to other threads and ends as soon as a call comes, so a busy service never spins.
        private static void SpinForNext(Slot slot)
        {
            var spinner = new SpinWait();
            long deadline = Stopwatch.GetTimestamp() + SpinTicks;
            while (slot.Signal.CurrentCount == 0 && Stopwatch.GetTimestamp() < deadline)
                spinner.SpinOnce(sleep1Threshold: -1);
        }

        /// <summary>Runs what is queued, then ends the slot threads.</summary>
        public void Dispose()
        {
            Slot[] idle;
            lock (_lock)
            {
                if (_stopping)
                    return;
                _stopping = true;
                idle = _idle.ToArray();
            }
            // Idle slots wake with nothing handed and end; busy ones end once the queue is empty.
            foreach (Slot slot in idle)
                slot.Signal.Release();
            // A caller's continuation runs on a slot thread, and may be the one that disposes: that thread ends
            // once it returns to its slot.
            foreach (Thread thread in _threads)
                if (thread != Thread.CurrentThread)
                    thread.Join();
        }
    }
}
