// A native file that does not load is named, with what to install, while the facade keeps its outcomes.
using System;
using System.Diagnostics;
using System.IO;
using Qorvax;
using Qorvax.Interop;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class NativeDependencyTests
    {
        private const string Core = "/opt/app/libqorvax_core.so";
        private const string DotnetAdvice =
            "Unable to load shared library '/opt/app/libqorvax_core.so' or one of its dependencies. In order to " +
            "help diagnose loading problems, consider using a tool like strace. If you're using glibc, consider " +
            "setting the LD_DEBUG environment variable: \n";

        public static TheoryData<string, string[]> LoaderTexts => new()
        {
            { DotnetAdvice + "libopencv_core.so.406: cannot open shared object file: No such file or directory",
              new[] { "libopencv_core.so.406", "apt-get install libopencv-core406" } },
            { "libopencv_imgcodecs.so.406: cannot open shared object file: No such file or directory",
              new[] { "libopencv_imgcodecs.so.406", "Debian 12 package libopencv-imgcodecs406" } },
            { "libopencv_imgproc.so.406: cannot open shared object file: No such file or directory",
              new[] { "libopencv-imgproc406" } },
            { "/usr/lib/x86_64-linux-gnu/libstdc++.so.6: cannot open shared object file: No such file or directory",
              new[] { "libstdc++.so.6", "libstdc++6" } },
            { "libqorvax_onnxruntime.so.1: cannot open shared object file: No such file or directory",
              new[] { "libqorvax_onnxruntime.so.1", "fastdeploy_cpu/" } },
            { "libtbb.so.12: cannot open shared object file: No such file or directory",
              new[] { "it needs libtbb.so.12, which is not installed", "the loader said: libtbb.so.12:" } },
            { DotnetAdvice + Core + ": cannot open shared object file: No such file or directory",
              new[] { "the file is not there" } },
            { "/lib/x86_64-linux-gnu/libstdc++.so.6: version `GLIBCXX_3.4.30' not found (required by " + Core + ")",
              new[] { "older than the Debian 12 one", "GLIBCXX_3.4.30" } },
            { DotnetAdvice + Core + ": invalid ELF header", new[] { "invalid ELF header" } },
        };

        [Theory]
        [MemberData(nameof(LoaderTexts))]
        public void LoaderFailuresAreExplainedByLibraryAndPackage(string loaderText, string[] expected)
        {
            string message = NativeLoadDiagnosis.Explain(Core, loaderText);
            Assert.StartsWith("libqorvax_core.so (/opt/app/libqorvax_core.so) cannot be loaded: ", message);
            foreach (string part in expected)
                Assert.Contains(part, message);
            Assert.DoesNotContain("strace", message);
        }

        [Fact]
        public void ACoreThatNeedsAMissingLibraryFailsWithItsName()
        {
            // A copy of the real core that needs one more library, which no machine has.
            string folder = Directory.CreateTempSubdirectory("qorvax-core-").FullName;
            try
            {
                string copy = Path.Combine(folder, "libqorvax_core.so");
                File.Copy(Path.Combine(ScriptedEngine.BuildDir, "lib", "libqorvax_core.so"), copy);
                Patchelf("--add-needed", "libqorvax_absent.so.1", copy);

                Assert.Equal(IntPtr.Zero, NativeLoadDiagnosis.TryLoad(copy, out string problem));
                Assert.Equal($"libqorvax_core.so ({copy}) cannot be loaded: it needs libqorvax_absent.so.1, which " +
                             "is not installed (the loader said: libqorvax_absent.so.1: cannot open shared object " +
                             "file: No such file or directory)", problem);
            }
            finally
            {
                Directory.Delete(folder, recursive: true);
            }
        }

        [Fact]
        public void AnEngineThatDoesNotLoadKeepsFalseAndSaysWhy()
        {
            string noGpu = ScriptedEngine.Root("no_update");
            Assert.False(CSharpWrapper.Initialize(true, noGpu));
            Assert.Equal($"no GPU engine is installed: {Path.Combine(noGpu, "fastdeploy_gpu", "Qorvax.FastDeploy.GPU.so")} " +
                         "does not exist (this package ships the CPU engine)", NativeDependencies.Problem);

            Assert.False(CSharpWrapper.Initialize(false, noGpu));
            Assert.EndsWith("loads but is no engine: it has no entry point update", NativeDependencies.Problem);
        }

        [Fact]
        public void CheckThrowsWhenNoEngineLiesBesideTheCore()
        {
            // The test output folder holds the core but no fastdeploy_cpu/; the trace source hears it too.
            var heard = new StringWriter();
            var listener = new TextWriterTraceListener(heard);
            NativeLoadDiagnosis.Trace.Listeners.Add(listener);
            try
            {
                var e = Assert.Throws<DllNotFoundException>(NativeDependencies.Check);
                Assert.StartsWith("no CPU engine is installed: ", e.Message);
                Assert.EndsWith(Path.Combine("fastdeploy_cpu", "Qorvax.FastDeploy.CPU.so") + " does not exist", e.Message);
                Assert.Equal(e.Message, NativeDependencies.Problem);
                listener.Flush();
                Assert.Contains(e.Message, heard.ToString());
            }
            finally
            {
                NativeLoadDiagnosis.Trace.Listeners.Remove(listener);
            }
        }

        private static void Patchelf(params string[] arguments)
        {
            var start = new ProcessStartInfo("patchelf") { RedirectStandardError = true };
            foreach (string argument in arguments)
                start.ArgumentList.Add(argument);
            using Process process = Process.Start(start);
            string error = process.StandardError.ReadToEnd();
            process.WaitForExit();
            Assert.True(process.ExitCode == 0, $"patchelf {string.Join(' ', arguments)}: {error}");
        }
    }
}
