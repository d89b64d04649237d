// Runs one delivered job to its answer: a result, a final failure, or a dead-letter entry; or leaves it
// pending after a failure worth retrying, for this or another worker to claim after the idle time.
#nullable enable
using System;
using System.Threading;
using System.Threading.Tasks;

namespace Qorvax.Server.Queue
{
    public enum JobOutcome
    {
        /// <summary>Recognised and its result written.</summary>
        Answered,
        /// <summary>The job can never succeed; its result carries the error.</summary>
        Rejected,
        /// <summary>An attempt failed; the job stays pending and is claimed again after the idle time.</summary>
        Retried,
        /// <summary>Given up after the last allowed delivery: a dead-letter entry (and a result with the error).</summary>
        DeadLettered,
        /// <summary>Answered before under its id: acknowledged without a second result.</summary>
        Duplicate,
    }

    public sealed class JobHandler
    {
        private readonly JobStreams _streams;
        private readonly IJobRecognizer _recognizer;
        private readonly SharedStorage _storage;
        private readonly QueueSettings _settings;

        public JobHandler(JobStreams streams, IJobRecognizer recognizer, SharedStorage storage, QueueSettings settings)
        {
            _streams = streams;
            _recognizer = recognizer;
            _storage = storage;
            _settings = settings;
        }

        /// <summary>Runs the job to its end even while the worker stops: a stop waits for running jobs.</summary>
        public async Task<JobOutcome> HandleAsync(Delivery delivery)
        {
            QueueJob job = QueueJob.FromEntry(delivery.Entry);
            if (delivery.Deliveries > _settings.MaxDeliveries)
            {
                // Its workers died on it (or were stopped) every time: it is not tried again.
                string error = await _streams.LastFailureAsync(job.EntryId) ??
                               $"no worker answered it in {delivery.Deliveries - 1} deliveries (each stopped during it)";
                return await GiveUpAsync(job, error, delivery.Deliveries);
            }
            if (job.Id == null)
                return await GiveUpAsync(job, job.Problem!, delivery.Deliveries);
            if (job.Problem != null)
                return await RejectAsync(job, null, job.Problem, delivery.Deliveries);

            JobRecognition recognition;
            try
            {
                byte[] image = job.Image ?? _storage.Read(job.Path!, _settings.MaxImageBytes);
                if (image.Length > _settings.MaxImageBytes)
                    throw new JobRejectedException($"the image is larger than {_settings.MaxImageBytes} bytes");
                recognition = await _recognizer.RecognizeAsync(image, job.Options, job.ImageName, CancellationToken.None);
            }
            catch (JobRejectedException e)
            {
                return await RejectAsync(job, null, e.Message, delivery.Deliveries);
            }
            catch (Exception e)
            {
                recognition = new JobRecognition(RecognitionVerdict.Failed, null, e.Message);
            }

            switch (recognition.Verdict)
            {
            case RecognitionVerdict.Recognised:
                return await AnswerAsync(job, JobAnswer.Result(job, JobAnswer.Ok, recognition.ToolJson!, null,
                                                               _settings.Consumer, delivery.Deliveries),
                                         null, JobOutcome.Answered);
            case RecognitionVerdict.Rejected:
                return await RejectAsync(job, recognition.ToolJson, recognition.Error ?? "rejected",
                                         delivery.Deliveries);
            default:
                string failure = recognition.Error ?? "the recognition failed";
                if (delivery.Deliveries >= _settings.MaxDeliveries)
                    return await GiveUpAsync(job, failure, delivery.Deliveries);
                await _streams.RecordFailureAsync(job.EntryId, failure);
                return JobOutcome.Retried;
            }
        }

        private Task<JobOutcome> RejectAsync(QueueJob job, string? toolJson, string error, long deliveries) =>
            AnswerAsync(job, JobAnswer.Result(job, JobAnswer.Failed, toolJson ?? JobAnswer.FailureJson(job.ImageName, error),
                                              error, _settings.Consumer, deliveries),
                        null, JobOutcome.Rejected);

        // The result tells the job's submitter that it was given up; the dead-letter entry keeps the job for an
        // operator.
        private Task<JobOutcome> GiveUpAsync(QueueJob job, string error, long deliveries) =>
            AnswerAsync(job, JobAnswer.Result(job, JobAnswer.DeadLetter, JobAnswer.FailureJson(job.ImageName, error),
                                              error, _settings.Consumer, deliveries),
                        JobAnswer.DeadLetterEntry(job, error, _settings.Consumer, deliveries), JobOutcome.DeadLettered);

        private async Task<JobOutcome> AnswerAsync(QueueJob job, StackExchange.Redis.NameValueEntry[] result,
                                                   StackExchange.Redis.NameValueEntry[]? deadLetter, JobOutcome outcome)
        {
            return await _streams.AnswerAsync(job, result, deadLetter) ? outcome : JobOutcome.Duplicate;
        }
    }
}
