// The queue's names and the worker's limits, bound from the "Queue" section of the configuration
// (appsettings.json, Queue__Name environment variables, --Queue:Name=value or the short switches below).
#nullable enable
using System;
using System.Collections.Generic;

namespace Qorvax.Server.Queue
{
    public sealed class QueueSettings
    {
        public const string Section = "Queue";

        /// <summary>StackExchange.Redis connection string, e.g. "redis1:6379,password=..."</summary>
        public string Redis { get; set; } = "localhost:6379";
        public string JobsStream { get; set; } = "qorvax:jobs";
        public string Group { get; set; } = "qorvax-workers";
        public string ResultsStream { get; set; } = "qorvax:results";
        public string DeadLetterStream { get; set; } = "qorvax:dead-letter";
        /// <summary>This worker's name in the group; unique per process (default: host name and process id).</summary>
        public string Consumer { get; set; } = $"{Environment.MachineName}-{Environment.ProcessId}";
        /// <summary>Jobs recognised at the same time, one thread each (default: the core count).</summary>
        public int Slots { get; set; } = Environment.ProcessorCount;
        /// <summary>A job nobody has touched for this long (its worker died) is claimed by another worker.</summary>
        public int ClaimIdleMs { get; set; } = 30_000;
        /// <summary>Deliveries after which a job that got no answer goes to the dead-letter stream.</summary>
        public int MaxDeliveries { get; set; } = 3;
        /// <summary>A job still running after this long is no longer kept claimed, so another worker may take it.</summary>
        public int JobTimeoutMs { get; set; } = 120_000;
        /// <summary>How long an idle slot waits before it asks Redis for work again.</summary>
        public int PollMs { get; set; } = 100;
        /// <summary>How long a job id is remembered as answered, so that a second delivery gives no second result.</summary>
        public int AnsweredTtlSeconds { get; set; } = 7 * 24 * 3600;
        /// <summary>Folder under which jobs may name image files; null: jobs must carry their image.</summary>
        public string? SharedRoot { get; set; }
        public long MaxImageBytes { get; set; } = 20L * 1024 * 1024;

        /// <summary>Short command-line switches for the keys above.</summary>
        public static IDictionary<string, string> Switches { get; } = new Dictionary<string, string>
        {
            ["--redis"] = $"{Section}:{nameof(Redis)}",
            ["--jobs-stream"] = $"{Section}:{nameof(JobsStream)}",
            ["--group"] = $"{Section}:{nameof(Group)}",
            ["--results-stream"] = $"{Section}:{nameof(ResultsStream)}",
            ["--dead-letter-stream"] = $"{Section}:{nameof(DeadLetterStream)}",
            ["--consumer"] = $"{Section}:{nameof(Consumer)}",
            ["--slots"] = $"{Section}:{nameof(Slots)}",
            ["--claim-idle-ms"] = $"{Section}:{nameof(ClaimIdleMs)}",
            ["--max-deliveries"] = $"{Section}:{nameof(MaxDeliveries)}",
            ["--job-timeout-ms"] = $"{Section}:{nameof(JobTimeoutMs)}",
            ["--poll-ms"] = $"{Section}:{nameof(PollMs)}",
            ["--shared-root"] = $"{Section}:{nameof(SharedRoot)}",
        };

        /// <summary>Throws for values the worker cannot run with.</summary>
        public void Validate()
        {
            foreach (var (name, value) in new[] { (nameof(JobsStream), JobsStream), (nameof(Group), Group),
                         (nameof(ResultsStream), ResultsStream), (nameof(DeadLetterStream), DeadLetterStream),
                         (nameof(Consumer), Consumer), (nameof(Redis), Redis) })
            {
                if (string.IsNullOrWhiteSpace(value))
                    throw new ArgumentException($"{Section}:{name} must not be empty");
            }
            foreach (var (name, value) in new[] { (nameof(Slots), (long)Slots), (nameof(ClaimIdleMs), ClaimIdleMs),
                         (nameof(MaxDeliveries), MaxDeliveries), (nameof(JobTimeoutMs), JobTimeoutMs),
                         (nameof(PollMs), PollMs), (nameof(AnsweredTtlSeconds), AnsweredTtlSeconds),
                         (nameof(MaxImageBytes), MaxImageBytes) })
            {
                if (value < 1)
                    throw new ArgumentException($"{Section}:{name} must be at least 1, not {value}");
            }
        }
    }
}
