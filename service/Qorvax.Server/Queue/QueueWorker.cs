// The worker process's job loop: one slot per core, each taking an abandoned job (claimed after the idle
// time) or else a new one, and running it to its answer; beside them, a loop that keeps running jobs claimed.
#nullable enable
using System;
using System.Collections.Concurrent;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Extensions.Hosting;
using Microsoft.Extensions.Logging;
using StackExchange.Redis;

namespace Qorvax.Server.Queue
{
    public sealed class QueueWorker : BackgroundService
    {
        private static readonly TimeSpan RedisRetryDelay = TimeSpan.FromSeconds(1);

        private readonly JobStreams _streams;
        private readonly JobHandler _handler;
        private readonly QueueSettings _settings;
        private readonly ILogger<QueueWorker> _log;
        // Entry id of every job a slot is running, with the tick count it started at.
        private readonly ConcurrentDictionary<string, long> _running = new();
        private readonly object _claimLock = new();
        private RedisValue _claimCursor = "0-0";
        private long _nextClaimScan;

        public QueueWorker(JobStreams streams, JobHandler handler, QueueSettings settings, ILogger<QueueWorker> log)
        {
            _streams = streams;
            _handler = handler;
            _settings = settings;
            _log = log;
        }

        protected override async Task ExecuteAsync(CancellationToken stopping)
        {
            // Every slot may sit in a native recognition: the pool must not wait to grow past them.
            ThreadPool.GetMinThreads(out int workers, out int io);
            ThreadPool.SetMinThreads(Math.Max(workers, _settings.Slots + 4), io);
            await _streams.JoinGroupAsync();
            _log.LogInformation("worker {Consumer} ready: {Slots} slots on stream {Jobs}, group {Group}",
                                _settings.Consumer, _settings.Slots, _settings.JobsStream, _settings.Group);
            Task keepClaimed = KeepClaimedAsync(stopping);
            await Task.WhenAll(Enumerable.Range(0, _settings.Slots).Select(_ => Task.Run(() => RunSlotAsync(stopping))));
            await keepClaimed;
            try
            {
                await _streams.LeaveGroupAsync();
            }
            catch (RedisException e)
            {
                _log.LogWarning("cannot leave the group: {Error}", e.Message);
            }
            _log.LogInformation("worker {Consumer} stopped", _settings.Consumer);
        }

        private async Task RunSlotAsync(CancellationToken stopping)
        {
            while (!stopping.IsCancellationRequested)
            {
                Delivery? delivery;
                try
                {
                    delivery = await NextAsync();
                }
                catch (RedisException e)
                {
                    _log.LogWarning("cannot take a job: {Error}", e.Message);
                    await PauseAsync(RedisRetryDelay, stopping);
                    continue;
                }
                if (delivery == null)
                {
                    await PauseAsync(TimeSpan.FromMilliseconds(_settings.PollMs), stopping);
                    continue;
                }
                string entryId = delivery.Entry.Id.ToString();
                _running[entryId] = Environment.TickCount64;
                try
                {
                    JobOutcome outcome = await _handler.HandleAsync(delivery);
                    _log.LogDebug("job entry {Entry}: {Outcome} (delivery {Deliveries})", entryId, outcome,
                                  delivery.Deliveries);
                }
                catch (RedisException e)
                {
                    // No answer was stored: the job stays pending and is claimed again after the idle time.
                    _log.LogWarning("job entry {Entry} not answered: {Error}", entryId, e.Message);
                }
                finally
                {
                    _running.TryRemove(entryId, out _);
                }
            }
        }

        /// <summary>An abandoned job while a scan of the pending jobs finds them, else a new job, else null.</summary>
        private async Task<Delivery?> NextAsync()
        {
            RedisValue cursor = RedisValue.Null;
            lock (_claimLock)
            {
                if (Environment.TickCount64 >= _nextClaimScan)
                    cursor = _claimCursor;
            }
            if (!cursor.IsNull)
            {
                (Delivery? claimed, RedisValue next) = await _streams.ClaimAbandonedAsync(cursor);
                lock (_claimLock)
                {
                    _claimCursor = next;
                    // A finished scan is repeated once jobs could have become abandoned again.
                    if (claimed == null && next == "0-0")
                        _nextClaimScan = Environment.TickCount64 + Math.Max(1, _settings.ClaimIdleMs / 4);
                }
                if (claimed != null)
                    return claimed;
            }
            return await _streams.TakeNewAsync();
        }

        private async Task KeepClaimedAsync(CancellationToken stopping)
        {
            var interval = TimeSpan.FromMilliseconds(Math.Max(1, _settings.ClaimIdleMs / 3));
            // Running on after the stop request, until the slots have finished their jobs.
            while (!stopping.IsCancellationRequested || !_running.IsEmpty)
            {
                long now = Environment.TickCount64;
                string[] held = _running.Where(job => now - job.Value < _settings.JobTimeoutMs)
                                        .Select(job => job.Key).ToArray();
                try
                {
                    await _streams.KeepClaimedAsync(held);
                }
                catch (RedisException e)
                {
                    _log.LogWarning("cannot keep running jobs claimed: {Error}", e.Message);
                }
                if (stopping.IsCancellationRequested)
                    await Task.Delay(TimeSpan.FromMilliseconds(50), CancellationToken.None);
                else
                    await PauseAsync(interval, stopping);
            }
        }

        private static async Task PauseAsync(TimeSpan delay, CancellationToken stopping)
        {
            try
            {
                await Task.Delay(delay, stopping);
            }
            catch (OperationCanceledException)
            {
            }
        }
    }
}
