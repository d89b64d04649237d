// Drives the scripted test engine through its C control functions, in the very file the core loads,
// so that the test and the core share one engine state.
using System;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Qorvax.Core.Tests
{
    internal static unsafe class ScriptedEngine
    {
        internal const int EntryUpdate = 0, EntryRecog = 1, EntryCarAttr = 2;
        internal const int FlagFromAlpr = 0, FlagDetectAttr = 1, FlagDetectPlateColor = 2,
                           FlagVerifyBadPlate = 3, FlagIsDebug = 4;
        internal const int FaultNone = 0, FaultThrowStd = 1, FaultThrowOther = 2, FaultSegv = 3;
        internal const int Cv8UC3 = 16;

        internal static string BuildDir => Metadata("QorvaxBuildDir");
        internal static string SourceDir => Metadata("QorvaxSourceDir");

        private static string Metadata(string key)
        {
            string value = typeof(ScriptedEngine).Assembly.GetCustomAttributes<AssemblyMetadataAttribute>()
                .Single(a => a.Key == key).Value;
            if (string.IsNullOrEmpty(value))
                throw new InvalidOperationException($"built without {key} (-p:QorvaxBuildDir=<cmake build dir>)");
            return value;
        }

        /// <summary>Folder holding fastdeploy_cpu/ (and fastdeploy_gpu/ for "full") of one engine build.</summary>
        internal static string Root(string variant) => Path.Combine(BuildDir, "test-engines", variant);

        private static IntPtr _library;
        private static string _loadedVariant;

        /// <summary>Loads the variant's CPU build into the core, resets its script and loads two models
        /// (when the variant can), so that recognition calls reach the engine.</summary>
        internal static void Use(string variant = "full", bool modelize = true)
        {
            if (_loadedVariant != variant)
            {
                _library = NativeLibrary.Load(Path.Combine(Root(variant), "fastdeploy_cpu", "Qorvax.FastDeploy.CPU.so"));
                _loadedVariant = variant;
            }
            Reset();
            CSharpWrapper.SetDownProvConf(new System.Collections.Generic.List<int>());
            if (!CSharpWrapper.Initialize(false, Root(variant)))
                throw new InvalidOperationException($"engine {variant} did not load");
            if (modelize)
            {
                CSharpWrapper.Modelize("models", 2, new[] { "a.onnx", "b.onnx" });
                Reset();
            }
        }

        private static IntPtr Fn(string name)
        {
            if (_library == IntPtr.Zero)
                throw new InvalidOperationException("no scripted engine in use");
            return NativeLibrary.GetExport(_library, name);
        }

        internal static void Reset() => ((delegate* unmanaged<void>)Fn("qvx_se_reset"))();
        internal static void SetUpdateResult(int rc) => ((delegate* unmanaged<int, void>)Fn("qvx_se_set_update_result"))(rc);
        internal static void SetPlateCount(int n) => ((delegate* unmanaged<int, void>)Fn("qvx_se_set_plate_count"))(n);
        internal static void SetCarAttrResult(int v) => ((delegate* unmanaged<int, void>)Fn("qvx_se_set_car_attr_result"))(v);

        internal static void SetFault(int entry, int fault) =>
            Check(((delegate* unmanaged<int, int, int>)Fn("qvx_se_set_fault"))(entry, fault));

        internal static void SetHeader(int slot, int x, int y, int alignedWidth, int alignedHeight, int plateWidth,
                                       int plateHeight) =>
            Check(((delegate* unmanaged<int, int, int, int, int, int, int, int>)Fn("qvx_se_set_header"))(
                slot, x, y, alignedWidth, alignedHeight, plateWidth, plateHeight));

        internal static void SetAttrs(int slot, int carModel, int carColor, int plateColor, int tilt, int plateCheck) =>
            Check(((delegate* unmanaged<int, int, int, int, int, int, int>)Fn("qvx_se_set_attrs"))(
                slot, carModel, carColor, plateColor, tilt, plateCheck));

        internal static void SetCandidate(int slot, int k, int label, float conf, int x, int y, int w, int h) =>
            Check(((delegate* unmanaged<int, int, int, float, int, int, int, int, int>)Fn("qvx_se_set_candidate"))(
                slot, k, label, conf, x, y, w, h));

        internal static int Calls(int entry) => ((delegate* unmanaged<int, int>)Fn("qvx_se_calls"))(entry);
        internal static string UpdateText(int which) => Text(((delegate* unmanaged<int, IntPtr>)Fn("qvx_se_update_text"))(which));
        internal static int UpdateNumModels() => ((delegate* unmanaged<int>)Fn("qvx_se_update_num_models"))();
        internal static string UpdateModelName(int i) => Text(((delegate* unmanaged<int, IntPtr>)Fn("qvx_se_update_model_name"))(i));
        internal static int UpdateFlag() => ((delegate* unmanaged<int>)Fn("qvx_se_update_flag"))();
        internal static int RecogFlag(int flag) => ((delegate* unmanaged<int, int>)Fn("qvx_se_recog_flag"))(flag);
        internal static int RecogPathLength() => ((delegate* unmanaged<int>)Fn("qvx_se_recog_path_length"))();

        /// <summary>The bytes of savedPlatePath as the engine received them, its NUL included.</summary>
        internal static byte[] RecogPathBytesWithNul()
        {
            IntPtr path = ((delegate* unmanaged<IntPtr>)Fn("qvx_se_recog_path"))();
            int length = RecogPathLength();
            var bytes = new byte[length + 1];
            Marshal.Copy(path, bytes, 0, length + 1);
            return bytes;
        }

        internal static int ImageRows() => ((delegate* unmanaged<int>)Fn("qvx_se_image_rows"))();
        internal static int ImageCols() => ((delegate* unmanaged<int>)Fn("qvx_se_image_cols"))();
        internal static int ImageType() => ((delegate* unmanaged<int>)Fn("qvx_se_image_type"))();
        internal static double ImageSum() => ((delegate* unmanaged<double>)Fn("qvx_se_image_sum"))();

        private static string Text(IntPtr text) => Marshal.PtrToStringUTF8(text);

        private static void Check(int status)
        {
            if (status != 0)
                throw new InvalidOperationException("scripted engine refused the setting");
        }
    }
}
