// A worker as users run it: "dotnet Qorvax.Server.dll --worker ..." in a process of its own, on the shipped
// CPU engine or on the scripted test engine, with its output kept for the failure message.
#nullable enable
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Text;
using System.Threading.Tasks;
using StackExchange.Redis;

namespace Qorvax.Server.Queue.Tests
{
    /// <summary>The engine a worker loads: its root (the folder with fastdeploy_cpu/), model folder and names.</summary>
    internal sealed record Engine(string Root, string ModelDir, string[] Models)
    {
        internal static string BuildDir => Metadata("QorvaxBuildDir");
        internal static string SourceDir => Metadata("QorvaxSourceDir");

        /// <summary>The CPU engine and models of the build tree.</summary>
        internal static Engine Shipped()
        {
            string models = Path.Combine(BuildDir, "lib", "fastdeploy_cpu", "models");
            string[] names = File.ReadAllLines(Path.Combine(models, "models.txt")).Select(line => line.Trim())
                                 .Where(line => line.Length > 0 && !line.StartsWith('#')).ToArray();
            return new Engine(Path.Combine(BuildDir, "lib"), models, names);
        }

        /// <summary>The scripted test engine answering every recognition as <paramref name="script"/> says.</summary>
        internal static Engine Scripted(string script)
        {
            string dir = Directory.CreateTempSubdirectory("qorvax-queue-script-").FullName;
            File.WriteAllText(Path.Combine(dir, "worker.script"), script);
            return new Engine(Path.Combine(BuildDir, "test-engines", "full"), dir, new[] { "worker.script" });
        }

        private static string Metadata(string key)
        {
            string? value = typeof(Engine).Assembly.GetCustomAttributes<AssemblyMetadataAttribute>()
                .Single(a => a.Key == key).Value;
            if (string.IsNullOrEmpty(value))
                throw new InvalidOperationException($"built without {key} (-p:QorvaxBuildDir=<cmake build dir>)");
            return value;
        }
    }

    internal sealed class WorkerProcess : IDisposable
    {
        private readonly Process _process;
        private readonly StringBuilder _output = new();

        public string Consumer { get; }

        private WorkerProcess(string consumer, ProcessStartInfo start)
        {
            Consumer = consumer;
            _process = Process.Start(start) ?? throw new InvalidOperationException("the worker did not start");
            _process.OutputDataReceived += (_, e) => Keep(e.Data);
            _process.ErrorDataReceived += (_, e) => Keep(e.Data);
            _process.BeginOutputReadLine();
            _process.BeginErrorReadLine();
        }

        private void Keep(string? line)
        {
            if (line == null)
                return;
            lock (_output)
                _output.AppendLine(line);
        }

        public string Output
        {
            get
            {
                lock (_output)
                    return _output.ToString();
            }
        }

        public bool HasExited => _process.HasExited;

        /// <summary>Starts a worker and waits until it has joined the group.</summary>
        public static async Task<WorkerProcess> StartAsync(RedisServer redis, string consumer, Engine engine,
                                                          params string[] options)
        {
            var start = new ProcessStartInfo("dotnet")
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
                WorkingDirectory = AppContext.BaseDirectory,
            };
            foreach (string arg in new[] { Path.Combine(AppContext.BaseDirectory, "Qorvax.Server.dll"), "--worker",
                                           "--redis", redis.ConnectionString, "--consumer", consumer }
                         .Concat(EngineOptions(engine)).Concat(options))
                start.ArgumentList.Add(arg);
            var worker = new WorkerProcess(consumer, start);
            try
            {
                await worker.WaitJoinedAsync(redis.Db);
            }
            catch
            {
                // A worker that did not join must not outlive the test.
                worker.Dispose();
                throw;
            }
            return worker;
        }

        /// <summary>Starts a worker under each name at once; when one does not join, none is left running.</summary>
        public static async Task<WorkerProcess[]> StartManyAsync(RedisServer redis, Engine engine,
                                                                 IEnumerable<string> consumers, params string[] options)
        {
            Task<WorkerProcess>[] starts = consumers.Select(name => StartAsync(redis, name, engine, options)).ToArray();
            try
            {
                return await Task.WhenAll(starts);
            }
            catch
            {
                foreach (Task<WorkerProcess> started in starts.Where(t => t.IsCompletedSuccessfully))
                    started.Result.Dispose();
                throw;
            }
        }

        /// <summary>Runs a worker that is expected to refuse to start; its exit status and output.</summary>
        public static (int ExitCode, string Output) RunRefused(RedisServer redis, Engine engine, params string[] options)
        {
            var start = new ProcessStartInfo("dotnet")
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
            };
            foreach (string arg in new[] { Path.Combine(AppContext.BaseDirectory, "Qorvax.Server.dll"), "--worker",
                                           "--redis", redis.ConnectionString }
                         .Concat(EngineOptions(engine)).Concat(options))
                start.ArgumentList.Add(arg);
            using var worker = new WorkerProcess("refused", start);
            if (!worker._process.WaitForExit(60_000))
                throw new TimeoutException($"the worker ran on:\n{worker.Output}");
            worker._process.WaitForExit();
            return (worker._process.ExitCode, worker.Output);
        }

        private static string[] EngineOptions(Engine engine) =>
            new[] { $"--Engine:Root={engine.Root}", $"--Engine:ModelDir={engine.ModelDir}" }
                .Concat(engine.Models.Select((name, i) => $"--Engine:Models:{i}={name}")).ToArray();

        private async Task WaitJoinedAsync(IDatabase db)
        {
            var settings = new QueueSettings();
            DateTime deadline = DateTime.UtcNow.AddSeconds(60);
            while (DateTime.UtcNow < deadline && !_process.HasExited)
            {
                try
                {
                    if ((await db.StreamConsumerInfoAsync(settings.JobsStream, settings.Group)).Any(c => c.Name == Consumer))
                        return;
                }
                catch (RedisServerException)
                {
                    // No stream or group yet.
                }
                await Task.Delay(50);
            }
            throw new InvalidOperationException($"worker {Consumer} did not join the group:\n{Output}");
        }

        /// <summary>Ends the process at once (SIGKILL), as a crash or an out-of-memory kill would.</summary>
        public void Kill()
        {
            _process.Kill();
            _process.WaitForExit();
        }

        /// <summary>Asks the process to stop (SIGTERM), as systemd or Ctrl-C does, and waits for its exit status.</summary>
        public int Stop()
        {
            if (kill(_process.Id, SigTerm) != 0)
                throw new InvalidOperationException($"cannot signal worker {Consumer}");
            if (!_process.WaitForExit(60_000))
                throw new TimeoutException($"worker {Consumer} did not stop:\n{Output}");
            return _process.ExitCode;
        }

        private const int SigTerm = 15;

        [System.Runtime.InteropServices.DllImport("libc", SetLastError = true)]
        private static extern int kill(int pid, int signal);

        public void Dispose()
        {
            if (!_process.HasExited)
                Kill();
            _process.Dispose();
        }
    }
}
