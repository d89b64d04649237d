// Jobs that can never succeed get a final result with the error (the tool's JSON with its "error") on their
// first delivery, and are not retried; a job without an id, which no result can name, goes to the
// dead-letter stream. Paths are read only from under the worker's shared-storage root. A worker whose
// settings or engine are wrong does not start.
using System;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class WorkerRejectionTests : IClassFixture<RedisServer>, IDisposable
    {
        private readonly RedisServer _redis;
        private readonly string _top = Directory.CreateTempSubdirectory("qorvax-reject-").FullName;

        public WorkerRejectionTests(RedisServer redis)
        {
            _redis = redis;
            _redis.Flush();
            Directory.CreateDirectory(Path.Combine(_top, "shared"));
            File.Copy(Path.Combine(Engine.SourceDir, "eval", "samples", "scene_00007.jpg"), Path.Combine(_top, "shared", "a.jpg"));
            File.Copy(Path.Combine(Engine.SourceDir, "eval", "samples", "scene_00007.jpg"), Path.Combine(_top, "outside.jpg"));
            File.CreateSymbolicLink(Path.Combine(_top, "shared", "link.jpg"), Path.Combine(_top, "outside.jpg"));
        }

        public void Dispose() => Directory.Delete(_top, true);

        private static readonly byte[] Image = File.ReadAllBytes(Path.Combine(Engine.SourceDir, "eval", "samples", "scene_00007.jpg"));

        private sealed record Case(string Id, (string Name, RedisValue Value)[] Fields, string Status, string? Error);

        // Each job's fields beside its id, the result's status and what its error says.
        private static readonly Case[] Cases =
        {
            new("by-path", new (string, RedisValue)[] { ("path", "a.jpg") }, JobAnswer.Ok, null),
            new("not-image", new (string, RedisValue)[] { ("image", "plain text"u8.ToArray()) }, JobAnswer.Failed, "not an image"),
            new("bad-flag", new (string, RedisValue)[] { ("image", Image), ("night", "maybe") }, JobAnswer.Failed,
                "'maybe' is not true or false"),
            new("unknown-option", new (string, RedisValue)[] { ("image", Image), ("colour", "red") }, JobAnswer.Failed,
                "unknown option 'colour'"),
            new("both", new (string, RedisValue)[] { ("image", Image), ("path", "a.jpg") }, JobAnswer.Failed, "either"),
            new("neither", new (string, RedisValue)[] { ("night", "true") }, JobAnswer.Failed, "either"),
            new("outside", new (string, RedisValue)[] { ("path", "../outside.jpg") }, JobAnswer.Failed,
                "outside the shared-storage root"),
            new("absolute", new (string, RedisValue)[] { ("path", "/etc/passwd") }, JobAnswer.Failed,
                "outside the shared-storage root"),
            new("link-outside", new (string, RedisValue)[] { ("path", "link.jpg") }, JobAnswer.Failed,
                "outside the shared-storage root"),
            new("missing", new (string, RedisValue)[] { ("path", "none.jpg") }, JobAnswer.Failed, "cannot read the file"),
        };

        [Theory]
        [InlineData("Queue:Slots must be at least 1", "--slots", "0")]
        [InlineData("'many'", "--slots", "many")]
        [InlineData("not a folder", "--shared-root", "/nonexistent/shared")]
        [InlineData("cannot load the models", "--Engine:ModelDir=/nonexistent/models")]
        public void AWorkerThatCannotRunAsConfiguredDoesNotStart(string says, params string[] options)
        {
            (int status, string output) = WorkerProcess.RunRefused(_redis, Engine.Scripted("count 0\n"), options);
            Assert.Equal(2, status);
            Assert.Contains(says, output);
            Assert.Empty(_redis.Db.StreamRange(Jobs.Names.JobsStream));
        }

        [Fact]
        public async Task JobsThatCannotSucceedAreAnsweredOnceWithTheirError()
        {
            Engine engine = Engine.Scripted("count 0\n");
            using WorkerProcess worker = await WorkerProcess.StartAsync(
                _redis, "strict", engine, "--slots", "2", "--claim-idle-ms", "300", "--shared-root", Path.Combine(_top, "shared"));
            foreach (Case job in Cases)
                await Jobs.AddRawAsync(_redis.Db, job.Fields.Prepend(("id", job.Id)).ToArray());
            await Jobs.AddRawAsync(_redis.Db, ("image", Image));

            StreamEntry[] results = await Jobs.WaitAnsweredAsync(_redis.Db, Cases.Select(c => c.Id).ToArray(),
                                                                 TimeSpan.FromSeconds(60), () => worker.Output);
            Assert.Equal(Cases.Length, results.Length);
            foreach (var (id, fields, status, error) in Cases)
            {
                StreamEntry result = Assert.Single(results, r => r[JobAnswer.IdField] == id);
                Assert.Equal(status, result[JobAnswer.StatusField]);
                Assert.Equal(1, (int)result[JobAnswer.DeliveriesField]);
                string name = fields.Where(f => f.Name == "path").Select(f => (string?)f.Value).FirstOrDefault() ?? id;
                if (error == null)
                {
                    Assert.Equal($"{{\"schemaVersion\":1,\"image\":\"{name}\",\"processingTime\":0,\"results\":[]}}",
                                 ToolOutput.WithoutTimes(result[JobAnswer.ResultField].ToString()));
                    continue;
                }
                Assert.Contains(error, result[JobAnswer.ErrorField].ToString());
                Assert.StartsWith($"{{\"schemaVersion\":1,\"image\":\"{name}\",\"processingTime\":0,\"results\":[],\"error\":\"",
                                  result[JobAnswer.ResultField].ToString());
            }
            StreamEntry dead = Assert.Single(await _redis.Db.StreamRangeAsync(Jobs.Names.DeadLetterStream));
            Assert.Equal("the job has no id", dead[JobAnswer.ErrorField]);
            Assert.False(worker.HasExited);
        }
    }
}
