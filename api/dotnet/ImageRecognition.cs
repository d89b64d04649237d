// Recognition of encoded image bytes for hosts that must tell why a call failed (a service answering "not an
// image" apart from "engine fault"): the classic calls give an empty result for every failure, these give the
// library's status and its error text beside the same result classes.
using System;
using Qorvax.Interop;
using Qorvax.Video;

namespace Qorvax.Recognition
{
    /// <summary>How a status-carrying call ended.</summary>
    public enum RecognitionOutcome
    {
        /// <summary>The engine ran; the result holds what it found (maybe nothing).</summary>
        Ok,
        /// <summary>The bytes do not decode as an image (none at all included); the engine was not called.</summary>
        NotAnImage,
        /// <summary>The engine threw or a hardware fault ended it; the library contained it and goes on.</summary>
        EngineFault,
        /// <summary>No engine or no models are loaded, the engine lacks the entry point, or it is refused after
        /// a fault.</summary>
        EngineUnavailable,
        /// <summary>Any other failure: an argument the library refused, an engine failure it did not contain, or
        /// a failure of the library itself. <c>Status</c> says which.</summary>
        Failed,
    }

    /// <summary>The plates of one status-carrying recognition.</summary>
    /// <param name="Outcome">How the call ended.</param>
    /// <param name="Status">The library's status: 0 when <paramref name="Outcome"/> is Ok, else a negative
    /// <c>qvx_status</c>.</param>
    /// <param name="Error">The library's text for the failure (<c>qvx_last_error</c>); empty when Ok.</param>
    /// <param name="Plates">The plates and the engine's milliseconds; empty (time 0) unless Ok.</param>
    public sealed record PlateRecognition(RecognitionOutcome Outcome, int Status, string Error,
                                          JPPlateRecognitionResultList Plates)
    {
        /// <summary>Milliseconds of the engine call; 0 when it was not called.</summary>
        public int ProcessingTime => Plates.processingTime;
    }

    /// <summary>The car attribute of one status-carrying call.</summary>
    /// <param name="Outcome">How the call ended.</param>
    /// <param name="Status">The library's status, as in <see cref="PlateRecognition"/>.</param>
    /// <param name="Error">The library's text for the failure; empty when Ok.</param>
    /// <param name="Attribute">The engine's class (-1 for none) and milliseconds; -1 and 0 unless Ok.</param>
    public sealed record CarAttrRecognition(RecognitionOutcome Outcome, int Status, string Error,
                                            DetectCarAttrResultList Attribute)
    {
        /// <summary>Milliseconds of the engine call; 0 when it was not called.</summary>
        public int ProcessingTime => Attribute.processingTime;
    }

    /// <summary>
    /// Encoded images (any format the library's decoder reads) whose bytes are read during the call only. The
    /// engine, its models and the down-confidence list are the ones <see cref="CSharpWrapper"/> set up. A
    /// failure of the recognition is reported in the result, never thrown: exceptions mean the host's own
    /// mistake (a null path, a negative length) or a core library that cannot be loaded.
    /// </summary>
    public static unsafe class ImageRecognition
    {
        /// <summary>Reads the plates of the encoded image in <paramref name="image"/> with the flags of
        /// <paramref name="options"/> (none set when null); <paramref name="savedPlateImgPath"/> is handed to the
        /// engine unchanged. No bytes at all is <see cref="RecognitionOutcome.NotAnImage"/>.</summary>
        /// <exception cref="ArgumentNullException"><paramref name="savedPlateImgPath"/> is null.</exception>
        /// <exception cref="DllNotFoundException">The core library or one it needs cannot be loaded.</exception>
        public static PlateRecognition Recognize(ReadOnlySpan<byte> image, RecognitionOptions? options = null,
                                                 string savedPlateImgPath = "")
        {
            fixed (byte* bytes = image)
            {
                return Recognize(bytes, image.Length, options, savedPlateImgPath);
            }
        }

        /// <summary>As the span overload, on the <paramref name="length"/> bytes at <paramref name="image"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="length"/> is negative.</exception>
        public static PlateRecognition Recognize(byte* image, long length, RecognitionOptions? options = null,
                                                 string savedPlateImgPath = "")
        {
            ArgumentNullException.ThrowIfNull(savedPlateImgPath);
            ArgumentOutOfRangeException.ThrowIfNegative(length);
            CheckedNative.EnsureAbi();
            QvxRecognitionOptions native = (options ?? new RecognitionOptions()).ToNative();
            int status = NativeMethods.qvx_recognize(image, length, savedPlateImgPath, &native,
                                                     out QvxResultsHandle results);
            using (results)
            {
                if (status != (int)QvxStatus.Ok)
                    return new PlateRecognition(OutcomeOf(status), status, CheckedNative.LastErrorText(),
                                                new JPPlateRecognitionResultList());
                return new PlateRecognition(RecognitionOutcome.Ok, 0, "", FrameRecognition.ReadResults(results));
            }
        }

        /// <summary>The car attribute of the encoded image in <paramref name="image"/>. Unlike the classic call,
        /// bytes that do not decode are <see cref="RecognitionOutcome.NotAnImage"/> instead of reaching the
        /// engine as an empty image, and a missing, refused or faulted engine is reported as such.</summary>
        /// <exception cref="DllNotFoundException">The core library or one it needs cannot be loaded.</exception>
        public static CarAttrRecognition DetectCarAttr(ReadOnlySpan<byte> image)
        {
            fixed (byte* bytes = image)
            {
                return DetectCarAttr(bytes, image.Length);
            }
        }

        /// <summary>As the span overload, on the <paramref name="length"/> bytes at <paramref name="image"/>.</summary>
        /// <exception cref="ArgumentOutOfRangeException"><paramref name="length"/> is negative.</exception>
        public static CarAttrRecognition DetectCarAttr(byte* image, long length)
        {
            ArgumentOutOfRangeException.ThrowIfNegative(length);
            CheckedNative.EnsureAbi();
            int status = NativeMethods.qvx_image_decodes(image, length, out int decoded);
            // The library's check answers without a text of its own; this is its recognition's text.
            if (status == (int)QvxStatus.Ok && decoded == 0)
                return new CarAttrRecognition(RecognitionOutcome.NotAnImage, (int)QvxStatus.Decode,
                                              "the image bytes do not decode to an image", new DetectCarAttrResultList());
            int label = -1, milliseconds = 0;
            if (status == (int)QvxStatus.Ok)
                status = NativeMethods.qvx_detect_car_attr(image, length, out label, out milliseconds);
            if (status != (int)QvxStatus.Ok)
                return new CarAttrRecognition(OutcomeOf(status), status, CheckedNative.LastErrorText(),
                                              new DetectCarAttrResultList());
            var attribute = new DetectCarAttrResultList { labelIndex = label >= 0 ? label : -1, processingTime = milliseconds };
            return new CarAttrRecognition(RecognitionOutcome.Ok, 0, "", attribute);
        }

        private static RecognitionOutcome OutcomeOf(int status) => (QvxStatus)status switch
        {
            QvxStatus.Ok => RecognitionOutcome.Ok,
            QvxStatus.Decode => RecognitionOutcome.NotAnImage,
            QvxStatus.EngineFault => RecognitionOutcome.EngineFault,
            QvxStatus.NoEngine or QvxStatus.EngineRefused => RecognitionOutcome.EngineUnavailable,
            _ => RecognitionOutcome.Failed,
        };
    }
}
