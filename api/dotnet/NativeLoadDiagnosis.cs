// Why a native file of this package does not load, in words a user can act on: which library is missing and
// which Debian package brings it. Problems are kept for NativeDependencies and written to the trace source.
using System;
using System.Diagnostics;
using System.Diagnostics.CodeAnalysis;
using System.IO;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;

namespace Qorvax.Interop
{
    internal static class NativeLoadDiagnosis
    {
        /// <summary>The trace source that hosts can listen to: "Qorvax.Core".</summary>
        internal static readonly TraceSource Trace = new TraceSource("Qorvax.Core", SourceLevels.Error);

        /// <summary>The libraries the native files link and do not carry, with the Debian 12 package of each;
        /// api/dotnet/README.md lists the same.</summary>
        private static readonly (string Library, string Package)[] DebianLibraries =
        {
            ("libopencv_core.so.406", "libopencv-core406"),
            ("libopencv_imgcodecs.so.406", "libopencv-imgcodecs406"),
            ("libopencv_imgproc.so.406", "libopencv-imgproc406"),
            ("libstdc++.so.6", "libstdc++6"),
            ("libgcc_s.so.1", "libgcc-s1"),
        };

        /// <summary>Carried by the package beside the CPU engine, so missing only from a broken copy.</summary>
        private const string EngineRuntime = "libqorvax_onnxruntime.so.1";

        private static readonly Regex MissingFile =
            new Regex(@"^(?<file>[^\s:]+): cannot open shared object file", RegexOptions.Multiline);

        private static readonly Regex MissingVersion = new Regex(@"version `(?<version>[^']+)' not found");

        private static volatile string? _problem;

        /// <summary>The last native loading problem met in this process, or null.</summary>
        internal static string? Problem => _problem;

        /// <summary>Keeps the problem and traces it, once per distinct text.</summary>
        [return: NotNullIfNotNull(nameof(problem))]
        internal static string? Record(string? problem)
        {
            if (problem != null && problem != _problem)
            {
                _problem = problem;
                Trace.TraceEvent(TraceEventType.Error, 1, problem);
            }
            return problem;
        }

        /// <summary>Loads <paramref name="path"/>; on failure returns null and the explained problem.</summary>
        internal static IntPtr TryLoad(string path, out string? problem)
        {
            try
            {
                problem = null;
                return NativeLibrary.Load(path);
            }
            catch (Exception e) when (e is DllNotFoundException || e is BadImageFormatException)
            {
                problem = Explain(path, e.Message);
                return IntPtr.Zero;
            }
        }

        /// <summary>The loader's text about <paramref name="path"/> turned into what to install.</summary>
        internal static string Explain(string path, string? loaderText)
        {
            string subject = $"{Path.GetFileName(path)} ({path}) cannot be loaded";
            string detail = LoaderDetail(loaderText);
            Match missing = MissingFile.Match(loaderText ?? "");
            if (missing.Success)
            {
                string file = Path.GetFileName(missing.Groups["file"].Value);
                if (file == Path.GetFileName(path))
                    return $"{subject}: the file is not there";
                foreach ((string library, string package) in DebianLibraries)
                {
                    if (file == library)
                        return $"{subject}: it needs {library}, which is not installed; install the Debian 12 " +
                               $"package {package} (apt-get install {package})";
                }
                if (file == EngineRuntime)
                    return $"{subject}: it needs {file}, which the Qorvax.Core package carries beside the CPU " +
                           "engine (fastdeploy_cpu/); copy the whole folder";
                return $"{subject}: it needs {file}, which is not installed (the loader said: {detail})";
            }
            Match version = MissingVersion.Match(loaderText ?? "");
            if (version.Success)
                return $"{subject}: a library on this machine is older than the Debian 12 one it was built " +
                       $"against ({version.Groups["version"].Value} is missing; the loader said: {detail})";
            return $"{subject}: {detail}";
        }

        /// <summary>The loader's own lines of a .NET load failure, without the runtime's general advice.</summary>
        private static string LoaderDetail(string? loaderText)
        {
            string text = (loaderText ?? "").Trim();
            int advice = text.IndexOf("LD_DEBUG environment variable:", StringComparison.Ordinal);
            if (advice >= 0)
                text = text.Substring(advice + "LD_DEBUG environment variable:".Length).Trim();
            return text.Replace('\n', ' ');
        }

        /// <summary>Why the engine build under <paramref name="engineRoot"/> did not load, or null when it
        /// loads (it then stays loaded, as the core keeps it too).</summary>
        internal static string? DiagnoseEngine(string engineRoot, bool isCuda)
        {
            string folder = isCuda ? "fastdeploy_gpu" : "fastdeploy_cpu";
            string file = isCuda ? "Qorvax.FastDeploy.GPU.so" : "Qorvax.FastDeploy.CPU.so";
            string path = Path.Combine(engineRoot, folder, file);
            if (!File.Exists(path))
                return isCuda ? $"no GPU engine is installed: {path} does not exist (this package ships the CPU engine)"
                              : $"no CPU engine is installed: {path} does not exist";
            IntPtr handle = TryLoad(path, out string? problem);
            if (handle == IntPtr.Zero)
                return problem;
            if (!NativeLibrary.TryGetExport(handle, "update", out _))
                return $"{path} loads but is no engine: it has no entry point update";
            return null;
        }
    }
}
