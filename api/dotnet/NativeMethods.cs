// Declarations of the core's C ABI (include/qorvax/qorvax.h), one to one; nothing here checks or converts.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Qorvax.Interop
{
    /// <summary>Status codes of the C ABI (qvx_status).</summary>
    internal enum QvxStatus
    {
        Ok = 0,
        InvalidArgument = -1,
        OutOfRange = -2,
        TextTooLong = -3,
        Decode = -4,
        Engine = -5,
        NoMemory = -6,
        Internal = -7,
        NoEngine = -8,
        EngineFault = -9,
        EngineRefused = -10,
    }

    /// <summary>Four native text pointers, as in the C arrays <c>const char* x[4]</c>.</summary>
    [InlineArray(4)]
    internal struct QvxTextPointers4
    {
        private IntPtr _element;
    }

    /// <summary>Mirror of <c>qvx_plate</c>; its texts belong to the qvx_results it was read from.</summary>
    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct QvxPlate
    {
        public IntPtr plate_number;            // const char*
        public float conf;
        public int processing_time;
        public int aligned_plate_width;
        public int aligned_plate_height;
        public int car_model_label_id;
        public int car_color_label_id;
        public int plate_color_label_id;
        public int is_tilted;                  // 0 or 1
        public int is_bad_plate;               // 0 or 1
        public QvxTextPointers4 area_plates;   // const char*[4]
        public fixed float area_confidences[4];
        public fixed int rect[4];
        public QvxTextPointers4 character_rect; // const char*[4]
    }

    internal static unsafe partial class NativeMethods
    {
        /// <summary>Name the resolver maps to libqorvax_core.so.</summary>
        internal const string CoreLibrary = "qorvax_core";

        /// <summary>Length that means "no image array": the core then uses a 50x50 black image.</summary>
        internal const long NoImage = -1;

        internal const int AbiVersion = 2;

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_abi_version();

        [LibraryImport(CoreLibrary)]
        internal static partial IntPtr qvx_last_error(); // const char*, owned by the core

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_initialize(int isCuda, out int loaded);

        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_initialize_from(string engineRoot, int isCuda, out int loaded);

        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_modelize(string modelDir, int numModels,
                                                 IntPtr* modelNames /* const char* const* */, out int rc);

        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_jp_plate_recognition(byte* bytes, long length, string savedPlatePath,
                                                             int detectAttr, int detectPlateColor,
                                                             int verifyBadPlate, out QvxResultsHandle results);

        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_jp_plate_recognition_with_time(byte* bytes, long length,
                                                                       string savedPlatePath, int isNight,
                                                                       int fromAlpr, int detectAttr,
                                                                       int detectPlateColor, int verifyBadPlate,
                                                                       out QvxResultsHandle results);

        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_debug_jp_plate_recognition(byte* bytes, long length, string savedPlatePath,
                                                                   int detectAttr, int detectPlateColor,
                                                                   out QvxResultsHandle results);

        [LibraryImport(CoreLibrary, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_recognize(byte* bytes, long length, string savedPlatePath,
                                                  QvxRecognitionOptions* options, out QvxResultsHandle results);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_results_count(QvxResultsHandle results, out int count);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_results_processing_time(QvxResultsHandle results, out int milliseconds);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_results_get(QvxResultsHandle results, int index, out QvxPlate plate);

        [LibraryImport(CoreLibrary)]
        internal static partial void qvx_results_free(IntPtr results); // qvx_results*

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_detect_car_attr(byte* bytes, long length, out int label,
                                                        out int processingTime);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_image_decodes(byte* bytes, long length, out int decoded);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_set_down_prov_conf(int* provinceIds, long count);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_result_gen(IntPtr* areaPlates /* const char* const[4] */,
                                                   float* areaConfidences, int isTilted, out float conf,
                                                   out IntPtr plateNumber /* char*, qvx_string_free */);

        [LibraryImport(CoreLibrary)]
        internal static partial int qvx_result_valid(float* areaConfidences, float* inoutConf);

        [LibraryImport(CoreLibrary)]
        internal static partial void qvx_string_free(IntPtr text); // char*
    }

    /// <summary>Owns one qvx_results list and frees it with qvx_results_free.</summary>
    internal sealed class QvxResultsHandle : SafeHandle
    {
        public QvxResultsHandle() : base(IntPtr.Zero, ownsHandle: true) { }

        public override bool IsInvalid => handle == IntPtr.Zero;

        protected override bool ReleaseHandle()
        {
            NativeMethods.qvx_results_free(handle);
            return true;
        }
    }
}
