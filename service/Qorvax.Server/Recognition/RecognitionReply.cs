// What one recognition or car-attribute call gave: how it ended, the library's status and text, and the
// image's JSON object as the qorvax tool writes it.
using Qorvax.Recognition;

namespace Qorvax.Server.Recognition
{
    /// <param name="Outcome">How the call ended; EngineUnavailable also when the service has no engine loaded.</param>
    /// <param name="Status">The library's status (0 for Ok, a negative qvx_status otherwise).</param>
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
