// What the worker needs of the recognizer: one image with its options in, the tool's JSON object out, and
// whether a failure lies with the job (final) or with the engine (worth another attempt).
#nullable enable
using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Qorvax.Server.Queue
{
    public enum RecognitionVerdict
    {
        /// <summary>The image was read; the JSON lists its plates (maybe none).</summary>
        Recognised,
        /// <summary>The job is wrong (not an image, an unknown or bad option): every attempt would fail the same.</summary>
        Rejected,
        /// <summary>The engine faulted or timed out: another attempt, maybe on another worker, may succeed.</summary>
        Failed,
    }

    /// <param name="ToolJson">The image's JSON object as the qorvax tool prints it (for Recognised, and for Rejected
    /// when the recognizer wrote one).</param>
    public sealed record JobRecognition(RecognitionVerdict Verdict, string? ToolJson, string? Error);

    public interface IJobRecognizer
    {
        /// <summary>Recognises <paramref name="image"/>, naming it <paramref name="imageName"/> in the JSON.</summary>
        Task<JobRecognition> RecognizeAsync(ReadOnlyMemory<byte> image, IReadOnlyDictionary<string, string> options,
                                            string imageName, CancellationToken cancellation);
    }
}
