// Declarations of the core's decoded-frame and vehicle-pass calls (include/qorvax/qorvax.h), one to one.
using System;
using System.Runtime.InteropServices;

namespace Qorvax.Interop
{
    /// <summary>Mirror of <c>qvx_recognition_options</c>.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct QvxRecognitionOptions
    {
        public uint struct_size;
        public int is_night;
        public int from_alpr;
        public int detect_attr;
        public int detect_plate_color;
        public int verify_bad_plate;
        public int is_debug;
    }

    /// <summary>Mirror of <c>qvx_frame</c>.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct QvxFrame
    {
        public uint struct_size;
        public int pixel_format;
        public int width;
        public int height;
        public long stride;
        public byte* pixels;
        public long length;
    }

    /// <summary>Mirror of <c>qvx_tracker_settings</c>.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal struct QvxTrackerSettings
    {
        public uint struct_size;
        public int close_after_frames;
        public float min_overlap;
        public float max_reading_distance;
        public int min_frames;
    }

    /// <summary>Mirror of <c>qvx_pass</c>; its texts belong to the qvx_passes it was read from.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct QvxPass
    {
        public uint struct_size;
        public int frame_count;
        public IntPtr plate_number;
        public float conf;
        public int agreeing_frames;
        public QvxTextPointers4 area_plates;
        public fixed float area_confidences[4];
        public long first_frame;
        public long last_frame;
        public double first_timestamp_ms;
        public double last_timestamp_ms;
        public long best_frame;
        public fixed int best_rect[4];
        public float best_conf;
        public int reserved;
    }

    internal static unsafe partial class NativeMethods
    {
        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_recognize_frame(QvxFrame* frame, string savedPlatePath,
                                                        QvxRecognitionOptions* options, out QvxResultsHandle results);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_results_get_plate(QvxResultsHandle results, int index, out QvxPlate plate,
                                                          nuint plateSize);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_tracker_create(QvxTrackerSettings* settings, out QvxTrackerHandle tracker);

        [LibraryImport(CoreLibrary)]
        internal static partial void qvx_tracker_free(IntPtr tracker);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_tracker_feed(QvxTrackerHandle tracker, long frameIndex, double timestampMs,
                                                     QvxResultsHandle results);

        [LibraryImport(CoreLibrary, EntryPoint = "qvx_tracker_feed")]
        internal static partial int qvx_tracker_feed_nothing(QvxTrackerHandle tracker, long frameIndex,
                                                             double timestampMs, IntPtr noResults);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_tracker_flush(QvxTrackerHandle tracker);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_tracker_take_closed(QvxTrackerHandle tracker, out QvxPassesHandle passes);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_passes_count(QvxPassesHandle passes, out int count);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_passes_get(QvxPassesHandle passes, int index, out QvxPass pass, nuint passSize);

        [LibraryImport(CoreLibrary)]
        internal static partial void qvx_passes_free(IntPtr passes);
    }

    /// <summary>Owns one qvx_tracker and frees it with qvx_tracker_free.</summary>
    internal sealed class QvxTrackerHandle : SafeHandle
    {
        public QvxTrackerHandle() : base(IntPtr.Zero, ownsHandle: true) { }

        public override bool IsInvalid => handle == IntPtr.Zero;

        protected override bool ReleaseHandle()
        {
            NativeMethods.qvx_tracker_free(handle);
            return true;
        }
    }

    /// <summary>Owns one qvx_passes list and frees it with qvx_passes_free.</summary>
    internal sealed class QvxPassesHandle : SafeHandle
    {
        public QvxPassesHandle() : base(IntPtr.Zero, ownsHandle: true) { }

        public override bool IsInvalid => handle == IntPtr.Zero;

        protected override bool ReleaseHandle()
        {
            NativeMethods.qvx_passes_free(handle);
            return true;
        }
    }
}
