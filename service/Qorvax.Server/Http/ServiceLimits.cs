// What keeps the HTTP service standing: the "Limits" configuration section.
using System;

namespace Qorvax.Server.Http
{
    public sealed class ServiceLimits
    {
        public const string Section = "Limits";

        /// <summary>Largest request body; a larger one is answered with 413.</summary>
        public long MaxBodyBytes { get; set; } = 20L * 1024 * 1024;
        /// <summary>Recognitions that run at the same time; 0: one per core.</summary>
        public int Concurrency { get; set; }
        /// <summary>Recognitions that may wait for a free slot; beyond them a request gets 503. -1: four per slot.</summary>
        public int QueueLength { get; set; } = -1;
        /// <summary>Milliseconds a request may take from its arrival to its answer, waiting included; then 504.</summary>
        public int RequestTimeoutMs { get; set; } = 30000;
        /// <summary>The Retry-After seconds of a 503.</summary>
        public int RetryAfterSeconds { get; set; } = 1;

        public int EffectiveConcurrency => Concurrency > 0 ? Concurrency : Environment.ProcessorCount;
        public int EffectiveQueueLength => QueueLength >= 0 ? QueueLength : 4 * EffectiveConcurrency;
    }
}
