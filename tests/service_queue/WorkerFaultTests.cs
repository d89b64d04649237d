// Worker processes under faults: a worker killed with SIGKILL in the middle of its jobs loses none of them,
// a worker asked to stop finishes its running jobs first, a job its workers die on every time is given up,
// and a job whose recognition faults every time ends in the dead-letter stream with its error; every job
// gets exactly one result throughout.
#nullable enable
using System;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class WorkerFaultTests : IClassFixture<RedisServer>
    {
        private static readonly TimeSpan Patience = TimeSpan.FromSeconds(60);
        private readonly RedisServer _redis;

        public WorkerFaultTests(RedisServer redis)
        {
            _redis = redis;
            _redis.Flush();
        }

        private static readonly byte[] Image = System.IO.File.ReadAllBytes(
            System.IO.Path.Combine(Engine.SourceDir, "eval", "samples", "scene_00002.jpg"));

        [Fact]
        public async Task AWorkerKilledMidJobLosesNoJob()
        {
            Engine slow = Engine.Scripted("delay recog 1500\n");
            string[] options = { "--slots", "2", "--claim-idle-ms", "700" };
            using WorkerProcess victim = await WorkerProcess.StartAsync(_redis, "victim", slow, options);
            using WorkerProcess survivor = await WorkerProcess.StartAsync(_redis, "survivor", slow, options);
            string[] ids = Enumerable.Range(0, 6).Select(i => $"slow-{i}").ToArray();
            foreach (string id in ids)
                await Jobs.AddAsync(_redis.Db, id, Image);

            StreamPendingMessageInfo[] held = Array.Empty<StreamPendingMessageInfo>();
            for (DateTime deadline = DateTime.UtcNow + Patience; held.Length == 0 && DateTime.UtcNow < deadline;)
            {
                held = await _redis.Db.StreamPendingMessagesAsync(Jobs.Names.JobsStream, Jobs.Names.Group, 10, "victim");
                await Task.Delay(20);
            }
            Assert.NotEmpty(held);
            victim.Kill();

            StreamEntry[] results = await Jobs.WaitAnsweredAsync(_redis.Db, ids, Patience,
                                                                 () => victim.Output + survivor.Output);
            Assert.Equal(ids.OrderBy(id => id), results.Select(r => r[JobAnswer.IdField].ToString()).OrderBy(id => id));
            Assert.All(results, r => Assert.Equal(JobAnswer.Ok, r[JobAnswer.StatusField]));
            // What the victim held was claimed by the survivor and answered there, on its second delivery.
            var heldEntries = held.Select(p => p.MessageId.ToString()).ToHashSet();
            var heldIds = (await _redis.Db.StreamRangeAsync(Jobs.Names.JobsStream))
                .Where(e => heldEntries.Contains(e.Id.ToString())).Select(e => e[QueueJob.IdField].ToString()).ToHashSet();
            Assert.All(results.Where(r => heldIds.Contains(r[JobAnswer.IdField].ToString())), r =>
            {
                Assert.Equal("survivor", r[JobAnswer.WorkerField]);
                Assert.Equal(2, (int)r[JobAnswer.DeliveriesField]);
            });
            Assert.Empty(await _redis.Db.StreamRangeAsync(Jobs.Names.DeadLetterStream));
        }

        [Fact]
        public async Task AStoppedWorkerFinishesItsRunningJobsAndLeavesTheGroup()
        {
            Engine slow = Engine.Scripted("delay recog 1500\n");
            using WorkerProcess worker = await WorkerProcess.StartAsync(_redis, "stopping", slow, "--slots", "2");
            string[] ids = { "running-0", "running-1" };
            foreach (string id in ids)
                await Jobs.AddAsync(_redis.Db, id, Image);
            for (DateTime deadline = DateTime.UtcNow + Patience;
                 await Jobs.PendingAtAsync(_redis.Db, worker.Consumer) < 2 && DateTime.UtcNow < deadline;)
                await Task.Delay(20);

            Assert.Equal(0, worker.Stop());

            StreamEntry[] results = await Jobs.WaitAnsweredAsync(_redis.Db, ids, TimeSpan.FromSeconds(1), () => worker.Output);
            Assert.All(results, r => Assert.Equal(("stopping", 1), (r[JobAnswer.WorkerField].ToString(), (int)r[JobAnswer.DeliveriesField])));
            Assert.DoesNotContain(await _redis.Db.StreamConsumerInfoAsync(Jobs.Names.JobsStream, Jobs.Names.Group),
                                  c => c.Name == "stopping");
        }

        [Fact]
        public async Task AJobItsWorkersDieOnIsGivenUpAfterTheLastDelivery()
        {
            Engine slow = Engine.Scripted("delay recog 3000\n");
            string[] options = { "--slots", "1", "--claim-idle-ms", "500", "--max-deliveries", "2" };
            await Jobs.AddAsync(_redis.Db, "deadly", Image);
            for (int attempt = 1; attempt <= 2; attempt++)
            {
                using WorkerProcess worker = await WorkerProcess.StartAsync(_redis, $"doomed-{attempt}", slow, options);
                for (DateTime deadline = DateTime.UtcNow + Patience;
                     await Jobs.PendingAtAsync(_redis.Db, worker.Consumer) == 0 && DateTime.UtcNow < deadline;)
                    await Task.Delay(20);
                worker.Kill();
            }
            using WorkerProcess last = await WorkerProcess.StartAsync(_redis, "last", slow, options);

            StreamEntry result = Assert.Single(await Jobs.WaitAnsweredAsync(_redis.Db, new[] { "deadly" }, Patience,
                                                                            () => last.Output));
            Assert.Equal(JobAnswer.DeadLetter, result[JobAnswer.StatusField]);
            StreamEntry dead = Assert.Single(await _redis.Db.StreamRangeAsync(Jobs.Names.DeadLetterStream));
            Assert.Equal("deadly", dead[QueueJob.IdField]);
            Assert.Equal(3, (int)dead[JobAnswer.DeliveriesField]);
            Assert.Contains("no worker answered it in 2 deliveries", dead[JobAnswer.ErrorField].ToString());
        }

        [Fact]
        public async Task APoisonedJobEndsInTheDeadLetterStreamWithItsError()
        {
            Engine faulty = Engine.Scripted("fault recog throw_std\n");
            string[] options = { "--slots", "1", "--claim-idle-ms", "300", "--max-deliveries", "3" };
            using WorkerProcess a = await WorkerProcess.StartAsync(_redis, "a", faulty, options);
            using WorkerProcess b = await WorkerProcess.StartAsync(_redis, "b", faulty, options);
            await Jobs.AddAsync(_redis.Db, "poison", Image, ("night", "true"));

            StreamEntry result = Assert.Single(await Jobs.WaitAnsweredAsync(_redis.Db, new[] { "poison" }, Patience,
                                                                            () => a.Output + b.Output));
            Assert.Equal(JobAnswer.DeadLetter, result[JobAnswer.StatusField]);
            Assert.Contains("\"error\":", result[JobAnswer.ResultField].ToString());
            StreamEntry dead = Assert.Single(await _redis.Db.StreamRangeAsync(Jobs.Names.DeadLetterStream));
            Assert.Equal(3, (int)dead[JobAnswer.DeliveriesField]);
            Assert.Equal(result[JobAnswer.ErrorField], dead[JobAnswer.ErrorField]);
            Assert.Contains("engine", dead[JobAnswer.ErrorField].ToString());
            Assert.Equal("true", dead["night"]);
            Assert.Equal(Image, (byte[]?)dead[QueueJob.ImageField]);
            Assert.False(a.HasExited || b.HasExited, "a faulting engine must not end the worker");
        }
    }
}
