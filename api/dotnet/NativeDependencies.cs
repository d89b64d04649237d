// Whether the native files of this package load on this machine, said in words: the missing library and
// the Debian package that brings it. For hosts that want to know before (or after) a quiet empty result.
using System;
using Qorvax.Interop;

namespace Qorvax
{
    /// <summary>
    /// The native dependencies of Qorvax.Core: the package carries the core and the CPU engine, and they need
    /// Debian 12's OpenCV 4.6 libraries (libopencv-core406, libopencv-imgcodecs406, libopencv-imgproc406).
    /// Recognition calls never throw, so a missing library shows here and on the "Qorvax.Core" trace source.
    /// </summary>
    public static class NativeDependencies
    {
        /// <summary>The last native loading problem met in this process (the core, or an engine that
        /// <c>CSharpWrapper.Initialize</c> could not load), naming the missing library and its Debian package;
        /// null when there was none.</summary>
        public static string? Problem => NativeLoadDiagnosis.Problem;

        /// <summary>Loads the core and the CPU engine beside it now (as the first calls would) and throws when
        /// either does not load. The engine stays loaded, as <c>CSharpWrapper.Initialize</c> keeps it too.</summary>
        /// <exception cref="DllNotFoundException">Which library is missing, and which Debian package brings it;
        /// or that no CPU engine lies beside the core.</exception>
        public static void Check()
        {
            // The first call into the core loads it through the resolver, which throws the explained problem.
            _ = NativeMethods.qvx_abi_version();
            string? folder = NativeLibraryResolver.LoadedCoreFolder;
            if (folder == null)
                return; // found by the runtime's own probing: no folder to look for the engine in
            string? problem = NativeLoadDiagnosis.Record(NativeLoadDiagnosis.DiagnoseEngine(folder, isCuda: false));
            if (problem != null)
                throw new DllNotFoundException(problem);
        }
    }
}
