// POST /v1/recognize and POST /v1/car-attr: the image in, the qorvax tool's JSON out, each call within the
// service's limits, and every answer counted in the metrics.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.AspNetCore.Http;
using Microsoft.Extensions.Logging;
using Qorvax.Recognition;
using Qorvax.Server.Recognition;

namespace Qorvax.Server.Http
{
    public sealed class RecognitionEndpoints
    {
        public const string RecognizePath = "/v1/recognize";
        public const string CarAttrPath = "/v1/car-attr";
        private const string JsonType = "application/json; charset=utf-8";

        private readonly PlateRecognizer _recognizer;
        private readonly RecognitionSlots _slots;
        private readonly ServiceLimits _limits;
        private readonly ServiceMetrics _metrics;
        private readonly ILogger _logger;

        public RecognitionEndpoints(PlateRecognizer recognizer, RecognitionSlots slots, ServiceLimits limits,
                                    ServiceMetrics metrics, ILogger<RecognitionEndpoints> logger)
        {
            _recognizer = recognizer;
            _slots = slots;
            _limits = limits;
            _metrics = metrics;
            _logger = logger;
        }

        public Task Recognize(HttpContext context) =>
            Answer(context, "recognize", query =>
            {
                RecognitionRequestOptions options = RecognitionRequestOptions.FromPairs(query);
                return image => _recognizer.Recognize(image.Bytes, options, image.Name);
            });

        public Task CarAttr(HttpContext context) =>
            Answer(context, "car-attr", query =>
            {
                if (query.Count > 0)
                    throw new OptionException($"unknown option '{query[0].Key}': this endpoint takes none");
                return image => _recognizer.DetectCarAttr(image.Bytes, image.Name);
            });

        // prepare: the call for the request's query options; throws OptionException for a bad one.
        private async Task Answer(HttpContext context, string endpoint,
                                  Func<List<KeyValuePair<string, string?>>, Func<ImageBody, RecognitionReply>> prepare)
        {
            long started = Stopwatch.GetTimestamp();
            int code = await Handle(context, prepare);
            _metrics.Requests.WithLabels(endpoint, code.ToString(System.Globalization.CultureInfo.InvariantCulture)).Inc();
            _metrics.Latency.WithLabels(endpoint).Observe(Stopwatch.GetElapsedTime(started).TotalSeconds);
        }

        private async Task<int> Handle(HttpContext context,
                                       Func<List<KeyValuePair<string, string?>>, Func<ImageBody, RecognitionReply>> prepare)
        {
            HttpRequest request = context.Request;
            var query = request.Query.Select(q => new KeyValuePair<string, string?>(q.Key, q.Value.ToString())).ToList();
            // Options are checked before the body is read, so that a wrong one costs no upload.
            Func<ImageBody, RecognitionReply> call;
            try
            {
                call = prepare(query);
            }
            catch (OptionException e)
            {
                return await Error(context, StatusCodes.Status400BadRequest, e.Message);
            }

            using var timeout = CancellationTokenSource.CreateLinkedTokenSource(context.RequestAborted);
            timeout.CancelAfter(_limits.RequestTimeoutMs);
            ImageBody image;
            try
            {
                image = await ImageBody.ReadAsync(request, _limits.MaxBodyBytes, timeout.Token);
            }
            catch (ImageBodyException e)
            {
                return await Error(context, e.StatusCode, e.Message);
            }
            catch (OperationCanceledException) when (!context.RequestAborted.IsCancellationRequested)
            {
                return await Error(context, StatusCodes.Status504GatewayTimeout,
                                   $"the request was not read within {_limits.RequestTimeoutMs} ms");
            }

            Task<RecognitionReply>? running = _slots.TryRun(() =>
            {
                long callStarted = Stopwatch.GetTimestamp();
                RecognitionReply answer = call(image);
                _metrics.RecognitionCalls.Observe(Stopwatch.GetElapsedTime(callStarted).TotalSeconds);
                return answer;
            }, timeout.Token);
            if (running == null)
            {
                image.Dispose();
                _metrics.Rejected.Inc();
                context.Response.Headers.RetryAfter = _limits.RetryAfterSeconds.ToString(System.Globalization.CultureInfo.InvariantCulture);
                return await Error(context, StatusCodes.Status503ServiceUnavailable,
                                   $"all {_slots.Slots} recognition slots and {_slots.QueueLength} queue places are taken");
            }
            // The buffer goes back to the pool only once the engine no longer reads it, which may be after an
            // answer that timed out.
            _ = running.ContinueWith(_ => image.Dispose(), CancellationToken.None,
                                     TaskContinuationOptions.ExecuteSynchronously, TaskScheduler.Default);
            RecognitionReply reply;
            try
            {
                reply = await running.WaitAsync(timeout.Token);
            }
            catch (OperationCanceledException) when (!context.RequestAborted.IsCancellationRequested)
            {
                return await Error(context, StatusCodes.Status504GatewayTimeout,
                                   $"the recognition did not finish within {_limits.RequestTimeoutMs} ms");
            }

            _metrics.PlatesFound.Inc(reply.PlateCount);
            if (reply.Outcome == RecognitionOutcome.EngineFault)
            {
                _metrics.EngineFaults.Inc();
                _logger.LogWarning("{Path}: {Message}", request.Path, reply.Message);
            }
            int code = StatusOf(reply.Outcome);
            if (code == StatusCodes.Status503ServiceUnavailable)
                context.Response.Headers.RetryAfter = _limits.RetryAfterSeconds.ToString(System.Globalization.CultureInfo.InvariantCulture);
            await WriteJson(context, code, reply.Json);
            return code;
        }

        // The JSON and its line end with their length, in one write: a chunked answer goes out as the chunk, then
        // its end, and the client waits for the second.
        private static ValueTask WriteJson(HttpContext context, int code, string json)
        {
            byte[] body = Encoding.UTF8.GetBytes(json + "\n");
            context.Response.StatusCode = code;
            context.Response.ContentType = JsonType;
            context.Response.ContentLength = body.Length;
            return context.Response.Body.WriteAsync(body, context.RequestAborted);
        }

        internal static int StatusOf(RecognitionOutcome outcome) => outcome switch
        {
            RecognitionOutcome.Ok => StatusCodes.Status200OK,
            RecognitionOutcome.NotAnImage => StatusCodes.Status400BadRequest,
            RecognitionOutcome.EngineUnavailable => StatusCodes.Status503ServiceUnavailable,
            _ => StatusCodes.Status500InternalServerError,
        };

        /// <summary>An answer that carries no recognition: {"error": "..."}.</summary>
        internal static async Task<int> Error(HttpContext context, int code, string message)
        {
            await WriteJson(context, code, new ToolJsonObject().Text("error", message).ToString());
            return code;
        }
    }
}
