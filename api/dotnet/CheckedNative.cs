// The checked layer over the C ABI: status codes become .NET exceptions here and only here, native
// texts are converted to and from UTF-8 here, and every native list is freed before a call returns.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace Qorvax.Interop
{
    /// <summary>A recognition entry point with everything but the image already bound.</summary>
    internal unsafe delegate int RecognitionCall(byte* bytes, long length, out QvxResultsHandle results);

    internal static unsafe class CheckedNative
    {
        private static readonly Lazy<bool> AbiChecked = new Lazy<bool>(CheckAbiVersion);

        /// <summary>Throws the exception that a failed status stands for; the core's last error is its message.</summary>
        internal static void Check(int status, string? paramName = null)
        {
            if (status == (int)QvxStatus.Ok)
                return;
            string message = LastError();
            throw (QvxStatus)status switch
            {
                QvxStatus.InvalidArgument => new ArgumentException(message, paramName),
                QvxStatus.OutOfRange => new ArgumentOutOfRangeException(paramName, message),
                QvxStatus.TextTooLong => new ArgumentException(message, paramName),
                QvxStatus.Decode => new ArgumentException(message, paramName),
                QvxStatus.NoMemory => new OutOfMemoryException(message),
                _ => new InvalidOperationException(message),
            };
        }

        /// <summary>The calling thread's last error from the core, or a generic text when it has none.</summary>
        internal static string LastError()
        {
            string text = LastErrorText();
            return text.Length == 0 ? "the native core reported a failure" : text;
        }

        /// <summary>The calling thread's last error from the core as it stands; empty when it has none.</summary>
        internal static string LastErrorText() => Marshal.PtrToStringUTF8(NativeMethods.qvx_last_error()) ?? "";

        /// <summary>Refuses a core built for another ABI before any call could misread its structures.</summary>
        internal static void EnsureAbi()
        {
            _ = AbiChecked.Value;
        }

        private static bool CheckAbiVersion()
        {
            int version = NativeMethods.qvx_abi_version();
            if (version != NativeMethods.AbiVersion)
                throw new InvalidOperationException(
                    $"libqorvax_core.so has ABI version {version}; this assembly needs {NativeMethods.AbiVersion}");
            return true;
        }

        internal static bool Initialize(bool isCuda, string? engineRoot)
        {
            EnsureAbi();
            int loaded;
            if (engineRoot == null)
                Check(NativeMethods.qvx_initialize(isCuda ? 1 : 0, out loaded));
            else
                Check(NativeMethods.qvx_initialize_from(engineRoot, isCuda ? 1 : 0, out loaded), "engineRoot");
            if (loaded == 0)
            {
                // The outcome stays false; why is kept for NativeDependencies and traced.
                string? root = engineRoot ?? NativeLibraryResolver.LoadedCoreFolder;
                if (root != null)
                    NativeLoadDiagnosis.Record(NativeLoadDiagnosis.DiagnoseEngine(root, isCuda));
            }
            return loaded != 0;
        }

        /// <summary>Loads models; every name must be non-null (the caller has checked).</summary>
        internal static int Modelize(string modelDirPath, ReadOnlySpan<string> modelNames)
        {
            EnsureAbi();
            IntPtr[] names = new IntPtr[Math.Max(modelNames.Length, 1)];
            try
            {
                for (int i = 0; i < modelNames.Length; i++)
                    names[i] = Marshal.StringToCoTaskMemUTF8(modelNames[i]);
                fixed (IntPtr* namesPointer = names)
                {
                    Check(NativeMethods.qvx_modelize(modelDirPath, modelNames.Length, namesPointer, out int rc),
                          "modelNames");
                    return rc;
                }
            }
            finally
            {
                foreach (IntPtr name in names)
                    Marshal.FreeCoTaskMem(name);
            }
        }

        /// <summary>Runs one recognition and copies its plates. Never throws: on any failure the list is
        /// returned as far as it was built.</summary>
        internal static JPPlateRecognitionResultList Recognize(byte[]? byteArray, RecognitionCall call)
        {
            var list = new JPPlateRecognitionResultList();
            QvxResultsHandle? results = null;
            try
            {
                EnsureAbi();
                fixed (byte* bytes = &ImageBytes(byteArray))
                {
                    // A failed status may still come with the list as far as the core built it.
                    call(bytes, ImageLength(byteArray), out results);
                }
                if (results == null || results.IsInvalid)
                    return list;
                Check(NativeMethods.qvx_results_processing_time(results, out int milliseconds));
                list.processingTime = milliseconds;
                Check(NativeMethods.qvx_results_count(results, out int count));
                for (int i = 0; i < count; i++)
                {
                    Check(NativeMethods.qvx_results_get(results, i, out QvxPlate plate));
                    list.results.Add(JPPlateRecognitionResult.FromNative(in plate));
                }
            }
            catch (DllNotFoundException e)
            {
                // The list stands as built, but a core that does not load is not left without a word.
                NativeLoadDiagnosis.Record(e.Message);
            }
            catch (Exception)
            {
                // Recognition reports no errors to the host: the list stands as built.
            }
            finally
            {
                results?.Dispose();
            }
            return list;
        }

        internal static DetectCarAttrResultList DetectCarAttr(byte[]? byteArray)
        {
            EnsureAbi();
            var result = new DetectCarAttrResultList();
            int label, milliseconds, status;
            fixed (byte* bytes = &ImageBytes(byteArray))
            {
                status = NativeMethods.qvx_detect_car_attr(bytes, ImageLength(byteArray), out label, out milliseconds);
            }
            // The classic surface reports an engine that is missing, refused or faulted as "no attribute".
            if (status == (int)QvxStatus.NoEngine || status == (int)QvxStatus.EngineRefused ||
                status == (int)QvxStatus.EngineFault)
                return result;
            Check(status, "byteArray");
            result.processingTime = milliseconds;
            result.labelIndex = label >= 0 ? label : -1;
            return result;
        }

        internal static void SetDownProvConf(List<int> provinceIds)
        {
            EnsureAbi();
            fixed (int* ids = CollectionsMarshal.AsSpan(provinceIds))
            {
                Check(NativeMethods.qvx_set_down_prov_conf(ids, provinceIds.Count), "provinceIds");
            }
        }

        /// <summary>The native gen on the four areas; <paramref name="areaConfidences"/> is adjusted in place.</summary>
        internal static void Gen(string[] areaPlates, float[] areaConfidences, bool isTilted, out float conf,
                                 out string plateNumber)
        {
            EnsureAbi();
            IntPtr* texts = stackalloc IntPtr[4];
            for (int k = 0; k < 4; k++)
                texts[k] = IntPtr.Zero;
            IntPtr joined = IntPtr.Zero;
            try
            {
                for (int k = 0; k < 4; k++)
                    texts[k] = Marshal.StringToCoTaskMemUTF8(areaPlates[k] ?? "");
                fixed (float* confidences = areaConfidences)
                {
                    Check(NativeMethods.qvx_result_gen(texts, confidences, isTilted ? 1 : 0, out conf, out joined));
                }
                plateNumber = Marshal.PtrToStringUTF8(joined) ?? "";
            }
            finally
            {
                for (int k = 0; k < 4; k++)
                    Marshal.FreeCoTaskMem(texts[k]);
                NativeMethods.qvx_string_free(joined);
            }
        }

        internal static void Valid(float[] areaConfidences, ref float conf)
        {
            EnsureAbi();
            fixed (float* confidences = areaConfidences)
            fixed (float* overall = &conf)
            {
                Check(NativeMethods.qvx_result_valid(confidences, overall));
            }
        }

        /// <summary>A pointer-able reference to the bytes: an empty array still gets a valid address, so the
        /// core tells "no bytes" (length 0) from "no array" (null).</summary>
        private static ref byte ImageBytes(byte[]? byteArray)
        {
            if (byteArray == null)
                return ref System.Runtime.CompilerServices.Unsafe.NullRef<byte>();
            return ref MemoryMarshal.GetArrayDataReference(byteArray);
        }

        private static long ImageLength(byte[]? byteArray) => byteArray == null ? NativeMethods.NoImage : byteArray.Length;

        internal static string? ReadText(IntPtr text) => Marshal.PtrToStringUTF8(text);
    }
}
