// "Qorvax.Server submit FOLDER" against two workers prints, line for line, what "qorvax recognize --format json
// FOLDER" prints, whether the jobs carry the image bytes or paths on shared storage.
#nullable enable
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class SubmitCommandTests : IClassFixture<RedisServer>, IDisposable
    {
        private readonly RedisServer _redis;
        private readonly string _shared = Directory.CreateTempSubdirectory("qorvax-submit-").FullName;

        public SubmitCommandTests(RedisServer redis)
        {
            _redis = redis;
            _redis.Flush();
            // The samples, and a file named as an image that is none.
            foreach (string sample in Directory.GetFiles(Path.Combine(Engine.SourceDir, "eval", "samples"), "*.jpg"))
                File.Copy(sample, Path.Combine(_shared, Path.GetFileName(sample)));
            File.WriteAllText(Path.Combine(_shared, "broken.png"), "not an image");
            File.WriteAllText(Path.Combine(_shared, "notes.txt"), "not listed");
        }

        public void Dispose() => Directory.Delete(_shared, true);

        [Theory]
        [InlineData(false)]
        [InlineData(true)]
        public async Task ASubmittedFolderPrintsWhatTheToolPrints(bool byPath)
        {
            (string[] expected, int toolStatus) = ToolOutput.Recognize(_shared);
            Engine engine = Engine.Shipped();
            using WorkerProcess a = await WorkerProcess.StartAsync(_redis, "a", engine, "--slots", "2", "--shared-root", _shared);
            using WorkerProcess b = await WorkerProcess.StartAsync(_redis, "b", engine, "--slots", "2", "--shared-root", _shared);

            string[] args = { "submit", _shared, "--redis", _redis.ConnectionString, "--timeout-seconds", "120" };
            (string[] lines, int status, string errors) = await SubmitAsync(byPath ? args.Concat(new[] { "--shared-root", _shared }).ToArray() : args);

            Assert.True(expected.Length == 4, string.Join("\n", expected));
            Assert.Equal(expected.Length, lines.Length);
            Assert.Equal(ToolOutput.WithoutTimes(expected), ToolOutput.WithoutTimes(lines));
            Assert.Equal(toolStatus, status);
            Assert.Contains("broken.png: not an image", errors);
        }

        [Fact]
        public async Task WithoutWorkersSubmitGivesUpAfterItsTimeout()
        {
            (string[] lines, int status, _) = await SubmitAsync(
                "submit", Path.Combine(_shared, "scene_00002.jpg"), "--redis", _redis.ConnectionString,
                "--timeout-seconds", "0.5");
            Assert.Equal(1, status);
            Assert.Contains("no result within 0.5 s", Assert.Single(lines));
        }

        [Theory]
        [InlineData("submit")]
        [InlineData("submit", "x.jpg", "--option", "night")]
        [InlineData("submit", "x.jpg", "--option", "id=1")]
        [InlineData("submit", "x.jpg", "--timeout-seconds", "-1")]
        [InlineData("submit", "x.jpg", "--colour", "red")]
        [InlineData("submit", "x.jpg", "--redis", "127.0.0.1:1,connectTimeout=300")]
        public async Task UsageAndConnectionErrorsExitWith2(params string[] args)
        {
            (string[] lines, int status, string errors) = await SubmitAsync(args);
            Assert.Equal(2, status);
            Assert.Empty(lines);
            Assert.StartsWith("Qorvax.Server submit: ", errors);
        }

        private static async Task<(string[] Lines, int Status, string Errors)> SubmitAsync(params string[] args)
        {
            var start = new ProcessStartInfo("dotnet")
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
            };
            start.ArgumentList.Add(Path.Combine(AppContext.BaseDirectory, "Qorvax.Server.dll"));
            foreach (string arg in args)
                start.ArgumentList.Add(arg);
            using Process submit = Process.Start(start)!;
            Task<string> output = submit.StandardOutput.ReadToEndAsync();
            Task<string> errors = submit.StandardError.ReadToEndAsync();
            await submit.WaitForExitAsync();
            return ((await output).Split('\n', StringSplitOptions.RemoveEmptyEntries), submit.ExitCode, await errors);
        }
    }
}
