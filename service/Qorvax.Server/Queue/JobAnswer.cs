// The entries a worker writes for a job: its result under the job id, and, for a job given up, its
// dead-letter entry with the error and the job's own fields.
#nullable enable
using System.Collections.Generic;
using Qorvax.Server.Recognition;
using StackExchange.Redis;

namespace Qorvax.Server.Queue
{
    public static class JobAnswer
    {
        public const string IdField = "id";
        public const string StatusField = "status";
        public const string ResultField = "result";
        public const string ErrorField = "error";
        public const string WorkerField = "worker";
        public const string DeliveriesField = "deliveries";
        public const string JobEntryField = "jobEntry";

        /// <summary>The image was recognised (with or without plates).</summary>
        public const string Ok = "ok";
        /// <summary>The job can never succeed as given (not an image, a bad option or path); not retried.</summary>
        public const string Failed = "failed";
        /// <summary>Every attempt failed; the job went to the dead-letter stream.</summary>
        public const string DeadLetter = "dead-letter";

        /// <summary>A result entry; <paramref name="toolJson"/> is the image's JSON object as the qorvax tool prints
        /// it.</summary>
        public static NameValueEntry[] Result(QueueJob job, string status, string toolJson, string? error,
                                              string worker, long deliveries)
        {
            var fields = new List<NameValueEntry>
            {
                new(IdField, job.Id), new(StatusField, status), new(ResultField, toolJson),
            };
            if (error != null)
                fields.Add(new NameValueEntry(ErrorField, error));
            fields.Add(new NameValueEntry(WorkerField, worker));
            fields.Add(new NameValueEntry(DeliveriesField, deliveries));
            return fields.ToArray();
        }

        /// <summary>A dead-letter entry: why, after how many deliveries, on which worker, which stream entry, and
        /// the job's fields as they came (so that it can be added to the jobs stream again).</summary>
        public static NameValueEntry[] DeadLetterEntry(QueueJob job, string error, string worker, long deliveries)
        {
            var fields = new List<NameValueEntry>
            {
                new(ErrorField, error), new(DeliveriesField, deliveries), new(WorkerField, worker),
                new(JobEntryField, job.EntryId),
            };
            fields.AddRange(job.Fields);
            return fields.ToArray();
        }

        /// <summary>The qorvax tool's JSON object for an image that failed: no plates, and the error.</summary>
        public static string FailureJson(string image, string error) =>
            ToolJson.VersionedObject().Text("image", image).Integer("processingTime", 0).Raw("results", "[]")
                .Text("error", error).ToString();
    }
}
