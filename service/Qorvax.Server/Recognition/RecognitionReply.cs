// What one recognition or car-attribute call gave: how it ended, the library's status and text, and the
// image's JSON object as the qorvax tool writes it.
namespace Qorvax.Server.Recognition
{
    public enum RecognitionOutcome
    {
        /// <summary>The engine ran; the JSON lists what it found (maybe nothing).</summary>
        Ok,
        /// <summary>The bytes do not decode as an image; the engine was not called.</summary>
        NotAnImage,
        /// <summary>The engine threw or a hardware fault ended it; the library contained it.</summary>
        EngineFault,
        /// <summary>No engine or no models are loaded, or the engine is refused after a fault.</summary>
        EngineMissing,
        /// <summary>A failure of the library itself, or an argument it refused.</summary>
        Failed,
        /// <summary>The call was not answered within the time allowed.</summary>
        Timeout,
        /// <summary>Every recognition slot and every place in the wait queue was taken.</summary>
        Rejected,
    }

    /// <param name="Outcome">How the call ended.</param>
    /// <param name="Status">The library's status (0 for Ok, a negative qvx_status otherwise; 0 for Timeout and
    /// Rejected, which never reached the library).</param>
    /// <param name="Message">What went wrong, in words; empty for Ok.</param>
    /// <param name="Json">The image's JSON object as `qorvax recognize` (or `car-attr`) --format json writes it,
    /// without the line end; for a failed image the tool's object with its "error".</param>
    /// <param name="PlateCount">Plates found.</param>
    public sealed record RecognitionReply(RecognitionOutcome Outcome, int Status, string Message, string Json,
                                          int PlateCount = 0)
    {
        public bool Succeeded => Outcome == RecognitionOutcome.Ok;
    }
}
