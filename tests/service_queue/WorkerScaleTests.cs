// Three worker processes on the shipped CPU engine share 500 jobs: every job is answered exactly once, with
// the JSON the qorvax tool prints for its image, and every worker takes part.
#nullable enable
using System;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class WorkerScaleTests : IClassFixture<RedisServer>
    {
        private readonly RedisServer _redis;

        public WorkerScaleTests(RedisServer redis)
        {
            _redis = redis;
            _redis.Flush();
        }

        [Fact]
        public async Task ThreeWorkersAnswerEachOf500JobsExactlyOnce()
        {
            string[] images = Directory.GetFiles(Path.Combine(Engine.SourceDir, "eval", "samples"), "*.jpg")
                                       .OrderBy(p => p, StringComparer.Ordinal).ToArray();
            (string[] expected, int status) = ToolOutput.Recognize(images);
            Assert.Equal(0, status);
            byte[][] bytes = images.Select(File.ReadAllBytes).ToArray();
            Engine engine = Engine.Shipped();
            WorkerProcess[] workers = await WorkerProcess.StartManyAsync(
                _redis, engine, Enumerable.Range(0, 3).Select(i => $"worker-{i}"), "--slots", "2");
            try
            {
                string[] ids = Enumerable.Range(0, 500).Select(i => $"job-{i}").ToArray();
                await Task.WhenAll(ids.Select((id, i) => _redis.Db.StreamAddAsync(Jobs.Names.JobsStream,
                    QueueJob.NewJob(id, images[i % images.Length], bytes[i % images.Length], null,
                                    new System.Collections.Generic.Dictionary<string, string>()))));

                StreamEntry[] results = await Jobs.WaitAnsweredAsync(
                    _redis.Db, ids, TimeSpan.FromMinutes(3), () => string.Join("\n", workers.Select(w => w.Output)));

                Assert.Equal(500, results.Length);
                Assert.Equal(500, results.Select(r => r[JobAnswer.IdField].ToString()).Distinct().Count());
                foreach (StreamEntry result in results)
                {
                    int index = int.Parse(result[JobAnswer.IdField].ToString()["job-".Length..]) % images.Length;
                    Assert.Equal(JobAnswer.Ok, result[JobAnswer.StatusField]);
                    Assert.Equal(ToolOutput.WithoutTimes(expected[index]),
                                 ToolOutput.WithoutTimes(result[JobAnswer.ResultField].ToString()));
                }
                Assert.All(workers, w => Assert.Contains(results, r => r[JobAnswer.WorkerField] == w.Consumer));
            }
            finally
            {
                foreach (WorkerProcess worker in workers)
                    worker.Dispose();
            }
        }
    }
}
