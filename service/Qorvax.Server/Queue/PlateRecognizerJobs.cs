// The worker's recognizer: the service's PlateRecognizer, with a job's option fields read as the HTTP query
// is read, and each outcome sorted into final (the job's fault) or worth another attempt (the engine's).
#nullable enable
using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using Qorvax.Recognition;
using Qorvax.Server.Recognition;

namespace Qorvax.Server.Queue
{
    public sealed class PlateRecognizerJobs : IJobRecognizer
    {
        private readonly PlateRecognizer _recognizer;

        public PlateRecognizerJobs(PlateRecognizer recognizer)
        {
            _recognizer = recognizer;
        }

        public async Task<JobRecognition> RecognizeAsync(ReadOnlyMemory<byte> image,
                                                         IReadOnlyDictionary<string, string> options, string imageName,
                                                         CancellationToken cancellation)
        {
            RecognitionRequestOptions parsed;
            try
            {
                parsed = RecognitionRequestOptions.FromDictionary(options);
            }
            catch (OptionException e)
            {
                return new JobRecognition(RecognitionVerdict.Rejected, null, e.Message);
            }
            RecognitionReply reply = await _recognizer.RecognizeAsync(image, parsed, imageName, cancellation);
            return reply.Outcome switch
            {
                RecognitionOutcome.Ok => new JobRecognition(RecognitionVerdict.Recognised, reply.Json, null),
                RecognitionOutcome.NotAnImage => new JobRecognition(RecognitionVerdict.Rejected, reply.Json, reply.Message),
                // An engine fault, a missing engine, a failure of the library or a timeout: another attempt, on
                // this worker or another, may succeed.
                _ => new JobRecognition(RecognitionVerdict.Failed, reply.Json, reply.Message),
            };
        }
    }
}
