// The C ABI calls of the core library that report their status: the managed facade's recognition and
// car-attribute calls answer every failure with an empty result, but a service must tell a picture that is
// not an image from an engine that faulted. The core is the one the Qorvax.Core package ships (and its
// facade has loaded); its header is include/qorvax/qorvax.h.
using System;
using System.Runtime.InteropServices;

namespace Qorvax.Server.Recognition
{
    internal enum CoreStatus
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

    [StructLayout(LayoutKind.Sequential)]
    internal struct CoreRecognitionOptions
    {
        public uint StructSize;
        public int IsNight;
        public int FromAlpr;
        public int DetectAttr;
        public int DetectPlateColor;
        public int VerifyBadPlate;
        public int IsDebug;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct CorePlate
    {
        public IntPtr PlateNumber;
        public float Conf;
        public int ProcessingTime;
        public int AlignedPlateWidth;
        public int AlignedPlateHeight;
        public int CarModelLabelId;
        public int CarColorLabelId;
        public int PlateColorLabelId;
        public int IsTilted;
        public int IsBadPlate;
        public fixed long AreaPlates[4];      // const char*[4]
        public fixed float AreaConfidences[4];
        public fixed int Rect[4];
        public fixed long CharacterRect[4];   // const char*[4]
    }

    internal static unsafe partial class CoreAbi
    {
        private const string Core = "qorvax_core";

        [LibraryImport(Core)]
        internal static partial IntPtr qvx_last_error();

        [LibraryImport(Core, StringMarshalling = StringMarshalling.Utf8)]
        internal static partial int qvx_recognize(byte* bytes, long length, string savedPlatePath,
                                                  CoreRecognitionOptions* options, out IntPtr results);

        [LibraryImport(Core)]
        internal static partial int qvx_results_count(IntPtr results, out int count);

        [LibraryImport(Core)]
        internal static partial int qvx_results_processing_time(IntPtr results, out int milliseconds);

        [LibraryImport(Core)]
        internal static partial int qvx_results_get_plate(IntPtr results, int index, CorePlate* plate, nuint plateSize);

        [LibraryImport(Core)]
        internal static partial void qvx_results_free(IntPtr results);

        [LibraryImport(Core)]
        internal static partial int qvx_detect_car_attr(byte* bytes, long length, out int label, out int milliseconds);

        [LibraryImport(Core)]
        internal static partial int qvx_image_decodes(byte* bytes, long length, out int decoded);

        [LibraryImport(Core)]
        internal static partial int qvx_engine_fault_count(out ulong count);

        internal static string LastError() => Marshal.PtrToStringUTF8(qvx_last_error()) ?? "";

        internal static string Text(long pointer) => Marshal.PtrToStringUTF8((IntPtr)pointer) ?? "";
    }
}
