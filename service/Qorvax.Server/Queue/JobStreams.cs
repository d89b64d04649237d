// The worker's Redis commands on the jobs, results and dead-letter streams: joining the group, taking new and
// abandoned jobs, keeping running jobs claimed, remembering a failed attempt's error, and answering a job.
#nullable enable
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;

namespace Qorvax.Server.Queue
{
    /// <summary>A job handed to this worker, with how often it has been handed out so far (this time included).</summary>
    public sealed record Delivery(StreamEntry Entry, long Deliveries);

    public sealed class JobStreams
    {
        // The first answer under a job id is written: its result and, for a job given up, its dead-letter entry.
        // Every answer acknowledges its delivery and forgets the delivery's recorded error. All in one script, so
        // that no worker can stop between writing a result and acknowledging the job, and two workers answering
        // the same job id write one result between them.
        // KEYS: jobs stream, results stream, answered marker of the job id, dead-letter stream, errors hash
        // ARGV: group, entry id, marker seconds, count of result values, result values..., dead-letter values...
        private const string AnswerScript = @"
local resultEnd = 4 + tonumber(ARGV[4])
local written = 0
if resultEnd == 4 then
  redis.call('XADD', KEYS[4], '*', unpack(ARGV, 5))
  written = 1
elseif redis.call('EXISTS', KEYS[3]) == 0 then
  local resultId = redis.call('XADD', KEYS[2], '*', unpack(ARGV, 5, resultEnd))
  if #ARGV > resultEnd then
    redis.call('XADD', KEYS[4], '*', unpack(ARGV, resultEnd + 1))
  end
  redis.call('SET', KEYS[3], resultId, 'EX', ARGV[3])
  written = 1
end
redis.call('XACK', KEYS[1], ARGV[1], ARGV[2])
redis.call('HDEL', KEYS[5], ARGV[2])
return written";

        private readonly IDatabase _db;
        private readonly QueueSettings _settings;
        private readonly RedisKey _jobs, _results, _deadLetter, _errors;

        public JobStreams(IDatabase db, QueueSettings settings)
        {
            _db = db;
            _settings = settings;
            _jobs = settings.JobsStream;
            _results = settings.ResultsStream;
            _deadLetter = settings.DeadLetterStream;
            _errors = settings.JobsStream + ":errors";
        }

        /// <summary>The key that marks a job id as answered (it holds the result's entry id).</summary>
        public RedisKey AnsweredKey(string jobId) => _settings.ResultsStream + ":answered:" + jobId;

        /// <summary>Creates the group (and the stream) unless it exists, a new group reading the stream from its
        /// start, and enters this worker in it, where XINFO CONSUMERS shows it before its first job.</summary>
        public async Task JoinGroupAsync()
        {
            try
            {
                await _db.StreamCreateConsumerGroupAsync(_jobs, _settings.Group, StreamPosition.Beginning,
                                                         createStream: true);
            }
            catch (RedisServerException e) when (e.Message.StartsWith("BUSYGROUP", StringComparison.Ordinal))
            {
            }
            await _db.ExecuteAsync("XGROUP", "CREATECONSUMER", _jobs, _settings.Group, _settings.Consumer);
        }

        /// <summary>Takes this worker out of the group when it holds no job (a held job would be lost with it).</summary>
        public async Task LeaveGroupAsync()
        {
            StreamPendingMessageInfo[] held = await _db.StreamPendingMessagesAsync(
                _jobs, _settings.Group, 1, _settings.Consumer);
            if (held.Length == 0)
                await _db.StreamDeleteConsumerAsync(_jobs, _settings.Group, _settings.Consumer);
        }

        /// <summary>A job never delivered before, or null when there is none.</summary>
        public async Task<Delivery?> TakeNewAsync()
        {
            StreamEntry[] entries = await _db.StreamReadGroupAsync(_jobs, _settings.Group, _settings.Consumer,
                                                                   StreamPosition.NewMessages, count: 1);
            return entries.Length == 0 ? null : new Delivery(entries[0], 1);
        }

        /// <summary>Claims one job whose worker has not touched it for the claim idle time, or null. The scan goes
        /// on from <paramref name="cursor"/>, which comes back where the next scan starts.</summary>
        public async Task<(Delivery? Delivery, RedisValue Cursor)> ClaimAbandonedAsync(RedisValue cursor)
        {
            StreamAutoClaimResult claimed = await _db.StreamAutoClaimAsync(
                _jobs, _settings.Group, _settings.Consumer, _settings.ClaimIdleMs, cursor, count: 1);
            if (claimed.ClaimedEntries.Length == 0)
                return (null, claimed.NextStartId);
            StreamEntry entry = claimed.ClaimedEntries[0];
            StreamPendingMessageInfo[] pending = await _db.StreamPendingMessagesAsync(
                _jobs, _settings.Group, 1, _settings.Consumer, entry.Id, entry.Id);
            // Claiming counted as a delivery; a job acknowledged meanwhile by its slow first worker shows none.
            long deliveries = pending.Length == 0 ? 0 : pending[0].DeliveryCount;
            return (deliveries == 0 ? null : new Delivery(entry, deliveries), claimed.NextStartId);
        }

        /// <summary>Resets the idle time of jobs this worker is running, so that no other worker claims them; the
        /// delivery counts stay as they are.</summary>
        public Task KeepClaimedAsync(IReadOnlyCollection<string> entryIds) =>
            entryIds.Count == 0
                ? Task.CompletedTask
                : _db.StreamClaimIdsOnlyAsync(_jobs, _settings.Group, _settings.Consumer, 0,
                                              entryIds.Select(id => (RedisValue)id).ToArray());

        /// <summary>Keeps an attempt's error until the job is answered, for its dead-letter entry.</summary>
        public Task RecordFailureAsync(string entryId, string error) => _db.HashSetAsync(_errors, entryId, error);

        /// <summary>The error of the latest failed attempt at a job, or null.</summary>
        public async Task<string?> LastFailureAsync(string entryId)
        {
            RedisValue error = await _db.HashGetAsync(_errors, entryId);
            return error.IsNull ? null : error.ToString();
        }

        /// <summary>Writes the job's result (and dead-letter entry, when given) unless its id was answered before, and
        /// acknowledges the delivery. A job without an id gets only the dead-letter entry. True when written.</summary>
        public async Task<bool> AnswerAsync(QueueJob job, NameValueEntry[] result, NameValueEntry[]? deadLetter)
        {
            var values = new List<RedisValue>
            {
                _settings.Group, job.EntryId, _settings.AnsweredTtlSeconds, job.Id == null ? 0 : result.Length * 2,
            };
            if (job.Id != null)
                Append(values, result);
            if (deadLetter != null)
                Append(values, deadLetter);
            RedisKey answered = job.Id == null ? _settings.ResultsStream + ":answered:" : AnsweredKey(job.Id);
            RedisResult written = await _db.ScriptEvaluateAsync(
                AnswerScript, new[] { _jobs, _results, answered, _deadLetter, _errors }, values.ToArray());
            return (long)written == 1;
        }

        private static void Append(List<RedisValue> values, NameValueEntry[] fields)
        {
            foreach (NameValueEntry field in fields)
            {
                values.Add(field.Name);
                values.Add(field.Value);
            }
        }
    }
}
