// Finds libqorvax_core.so for this assembly: beside the assembly, then in its runtimes/linux-x64/native/
// (where a package reference puts it), so that a host never depends on LD_LIBRARY_PATH; a core found there
// that does not load fails with the name of the library it misses.
using System;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Qorvax.Interop
{
    internal static class NativeLibraryResolver
    {
        private const string CoreFile = "libqorvax_core.so";
        private static readonly string[] RelativeFolders = { "", Path.Combine("runtimes", "linux-x64", "native") };

        /// <summary>Full path of the core library the resolver loaded, or null before the first call
        /// (or when the runtime's own probing found it).</summary>
        internal static string? LoadedCorePath { get; private set; }

        // Registered when the assembly loads, so that no P/Invoke can run before the resolver is in place.
#pragma warning disable CA2255 // a library's own native resolver is what module initialisers are for
        [ModuleInitializer]
#pragma warning restore CA2255
        internal static void Register()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeLibraryResolver).Assembly, Resolve);
        }

        private static IntPtr Resolve(string libraryName, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (libraryName != NativeMethods.CoreLibrary)
                return IntPtr.Zero;
            string? problem = null;
            foreach (string candidate in CandidatePaths(assembly))
            {
                if (!File.Exists(candidate))
                    continue;
                IntPtr handle = NativeLoadDiagnosis.TryLoad(candidate, out string? candidateProblem);
                if (handle != IntPtr.Zero)
                {
                    LoadedCorePath = candidate;
                    return handle;
                }
                problem ??= candidateProblem;
            }
            // A core that is there but does not load would only meet the runtime's general message: the
            // caller learns which library is missing instead.
            if (problem != null)
                throw new DllNotFoundException(NativeLoadDiagnosis.Record(problem));
            // Let the runtime probe (deps.json native assets, then the system loader).
            return IntPtr.Zero;
        }

        /// <summary>The folder of the loaded core, where the engine builds lie by default, or null before it is
        /// loaded (or when the runtime's own probing found it).</summary>
        internal static string? LoadedCoreFolder => LoadedCorePath == null ? null : Path.GetDirectoryName(LoadedCorePath);

        /// <summary>The CPU engine's default models beside the first core library found, or null.</summary>
        internal static string? PackagedModelDir()
        {
            string? core = LoadedCorePath;
            if (core == null)
            {
                foreach (string candidate in CandidatePaths(typeof(NativeLibraryResolver).Assembly))
                {
                    if (File.Exists(candidate))
                    {
                        core = candidate;
                        break;
                    }
                }
            }
            string? coreFolder = core == null ? null : Path.GetDirectoryName(core);
            if (coreFolder == null)
                return null;
            string models = Path.Combine(coreFolder, "fastdeploy_cpu", "models");
            return Directory.Exists(models) ? models : null;
        }

        private static System.Collections.Generic.IEnumerable<string> CandidatePaths(Assembly assembly)
        {
            // Location is empty for a single-file host; the application folder stands in for it then.
#pragma warning disable IL3000 // an empty Location is handled: the application folder is tried next
            string location = assembly.Location;
#pragma warning restore IL3000
            string? assemblyFolder = string.IsNullOrEmpty(location) ? null : Path.GetDirectoryName(location);
            foreach (string? root in new[] { assemblyFolder, AppContext.BaseDirectory })
            {
                if (string.IsNullOrEmpty(root))
                    continue;
                foreach (string folder in RelativeFolders)
                    yield return Path.Combine(root, folder, CoreFile);
            }
        }
    }
}
