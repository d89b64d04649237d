// Recognition of decoded frames for .NET hosts that already hold pixels (a camera SDK, a video decoder): the
// same options, results and post-processing as encoded bytes, without encoding and decoding the frame.
using System;
using System.Runtime.InteropServices;
using Qorvax.Interop;

namespace Qorvax.Video
{
    /// <summary>Pixel layouts of a decoded frame (<c>qvx_pixel_format</c>).</summary>
    public enum PixelFormat
    {
        /// <summary>3 bytes a pixel, blue first; read in place without a copy.</summary>
        Bgr24 = 1,
        /// <summary>4 bytes a pixel, blue first, alpha ignored.</summary>
        Bgra32 = 2,
        /// <summary>1 byte a pixel.</summary>
        Gray8 = 3,
        /// <summary>A Y plane of height rows, then interleaved U,V rows of half height, one stride; even sides.</summary>
        Nv12 = 4,
    }

    /// <summary>The flags of one recognition, as the classic calls take them.</summary>
    public sealed record RecognitionOptions
    {
        /// <summary>A night picture: changes plate assembly.</summary>
        public bool IsNight { get; init; }
        /// <summary>A picture from an ALPR camera, for the engine.</summary>
        public bool FromAlpr { get; init; }
        /// <summary>Detect the car attributes.</summary>
        public bool DetectAttr { get; init; }
        /// <summary>Detect the plate colour.</summary>
        public bool DetectPlateColor { get; init; }
        /// <summary>Check for bad plates (also governs the bad-plate penalties).</summary>
        public bool VerifyBadPlate { get; init; }
        /// <summary>The engine's debug call, without the bad-plate check.</summary>
        public bool IsDebug { get; init; }

        internal QvxRecognitionOptions ToNative() => new QvxRecognitionOptions
        {
            struct_size = (uint)Marshal.SizeOf<QvxRecognitionOptions>(),
            is_night = IsNight ? 1 : 0,
            from_alpr = FromAlpr ? 1 : 0,
            detect_attr = DetectAttr ? 1 : 0,
            detect_plate_color = DetectPlateColor ? 1 : 0,
            verify_bad_plate = VerifyBadPlate ? 1 : 0,
            is_debug = IsDebug ? 1 : 0,
        };
    }

    /// <summary>One decoded frame: its pixels are read during the call only.</summary>
    public static unsafe class FrameRecognition
    {
        /// <summary>Reads the plates of a frame of <c>width</c> by <c>height</c> pixels held in <c>pixels</c>, whose
        /// rows start <c>stride</c> bytes apart (at least one row's bytes).</summary>
        /// <exception cref="ArgumentException">A size, stride or format that does not fit the buffer; the
        /// message says which.</exception>
        /// <exception cref="InvalidOperationException">No engine or models loaded, or the engine failed.</exception>
        public static JPPlateRecognitionResultList Recognize(ReadOnlySpan<byte> pixels, int width, int height,
                                                             long stride, PixelFormat format,
                                                             RecognitionOptions? options = null,
                                                             string savedPlateImgPath = "")
        {
            fixed (byte* data = pixels)
            {
                return Recognize(data, pixels.Length, width, height, stride, format, options, savedPlateImgPath);
            }
        }

        /// <summary>Reads the plates of a frame at <c>pixels</c>, of which <c>length</c> bytes are readable; the
        /// other arguments, results and exceptions are those of the span overload.</summary>
        public static JPPlateRecognitionResultList Recognize(byte* pixels, long length, int width, int height,
                                                             long stride, PixelFormat format,
                                                             RecognitionOptions? options = null,
                                                             string savedPlateImgPath = "")
        {
            using QvxResultsHandle results = RecognizeNative(pixels, length, width, height, stride, format, options,
                                                             savedPlateImgPath);
            return ReadResults(results);
        }

        internal static QvxResultsHandle RecognizeNative(byte* pixels, long length, int width, int height, long stride,
                                                         PixelFormat format, RecognitionOptions? options,
                                                         string savedPlateImgPath)
        {
            ArgumentNullException.ThrowIfNull(savedPlateImgPath);
            var frame = new QvxFrame
            {
                struct_size = (uint)sizeof(QvxFrame),
                pixel_format = (int)format,
                width = width,
                height = height,
                stride = stride,
                pixels = pixels,
                length = length,
            };
            QvxRecognitionOptions native = (options ?? new RecognitionOptions()).ToNative();
            int status = NativeMethods.qvx_recognize_frame(&frame, savedPlateImgPath, &native,
                                                           out QvxResultsHandle results);
            if (status != (int)QvxStatus.Ok)
            {
                results.Dispose();
                CheckedNative.Check(status, "pixels");
            }
            return results;
        }

        internal static JPPlateRecognitionResultList ReadResults(QvxResultsHandle results)
        {
            var list = new JPPlateRecognitionResultList();
            CheckedNative.Check(NativeMethods.qvx_results_processing_time(results, out int milliseconds));
            list.processingTime = milliseconds;
            CheckedNative.Check(NativeMethods.qvx_results_count(results, out int count));
            for (int i = 0; i < count; i++)
            {
                CheckedNative.Check(NativeMethods.qvx_results_get_plate(results, i, out QvxPlate plate,
                                                                        (nuint)sizeof(QvxPlate)));
                list.results.Add(JPPlateRecognitionResult.FromNative(in plate));
            }
            return list;
        }
    }
}
