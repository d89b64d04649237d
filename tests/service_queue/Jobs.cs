// Puts jobs on the queue as a client would and waits until the workers have answered them all.
#nullable enable
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;

namespace Qorvax.Server.Queue.Tests
{
    internal static class Jobs
    {
        internal static readonly QueueSettings Names = new();

        internal static Task<RedisValue> AddAsync(IDatabase db, string id, byte[] image,
                                                  params (string Name, string Value)[] options) =>
            db.StreamAddAsync(Names.JobsStream, QueueJob.NewJob(id, id, image, null,
                                                                options.ToDictionary(o => o.Name, o => o.Value)));

        internal static Task<RedisValue> AddRawAsync(IDatabase db, params (string Name, RedisValue Value)[] fields) =>
            db.StreamAddAsync(Names.JobsStream, fields.Select(f => new NameValueEntry(f.Name, f.Value)).ToArray());

        /// <summary>The results stream once <paramref name="jobIds"/> all have a result and no job is pending, so
        /// that no later result can come; throws with <paramref name="diagnostics"/> after the timeout.</summary>
        internal static async Task<StreamEntry[]> WaitAnsweredAsync(IDatabase db, IReadOnlyCollection<string> jobIds,
                                                                   TimeSpan timeout, Func<string> diagnostics)
        {
            DateTime deadline = DateTime.UtcNow + timeout;
            while (true)
            {
                StreamEntry[] results = await db.StreamRangeAsync(Names.ResultsStream);
                var answered = results.Select(r => r[JobAnswer.IdField].ToString()).ToHashSet();
                long pending = (await db.StreamPendingAsync(Names.JobsStream, Names.Group)).PendingMessageCount;
                if (pending == 0 && jobIds.All(answered.Contains))
                    return results;
                if (DateTime.UtcNow > deadline)
                    throw new TimeoutException($"{jobIds.Count(answered.Contains)} of {jobIds.Count} jobs answered, " +
                                               $"{pending} pending\n{diagnostics()}");
                await Task.Delay(50);
            }
        }

        internal static async Task<long> PendingAtAsync(IDatabase db, string consumer) =>
            (await db.StreamPendingMessagesAsync(Names.JobsStream, Names.Group, 100, consumer)).Length;
    }
}
