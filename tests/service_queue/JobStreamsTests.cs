// The worker's Redis commands against a real server: a job id gets one result however often it is
// delivered or answered, a given-up job gets its result and dead-letter entry together, and a worker that
// keeps its jobs claimed keeps other workers off them.
#nullable enable
using System;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class JobStreamsTests : IClassFixture<RedisServer>
    {
        private readonly RedisServer _redis;

        public JobStreamsTests(RedisServer redis)
        {
            _redis = redis;
            _redis.Flush();
        }

        private JobStreams Worker(string consumer, int claimIdleMs = 60_000) =>
            new(_redis.Db, new QueueSettings { Consumer = consumer, ClaimIdleMs = claimIdleMs });

        private static QueueSettings Names => new();

        private async Task<string> AddJobAsync(string id) =>
            (await _redis.Db.StreamAddAsync(Names.JobsStream,
                QueueJob.NewJob(id, id + ".jpg", new byte[] { 1, 2 }, null, new System.Collections.Generic.Dictionary<string, string>
                {
                    ["night"] = "true",
                }))).ToString();

        private static NameValueEntry[] Ok(QueueJob job, string worker) =>
            JobAnswer.Result(job, JobAnswer.Ok, "{\"image\":\"x\"}", null, worker, 1);

        private long Pending() => _redis.Db.StreamPending(Names.JobsStream, Names.Group).PendingMessageCount;

        [Fact]
        public async Task AJobIdSubmittedTwiceGetsOneResult()
        {
            JobStreams worker = Worker("a");
            await worker.JoinGroupAsync();
            await AddJobAsync("job-1");
            await AddJobAsync("job-1");
            QueueJob first = QueueJob.FromEntry((await worker.TakeNewAsync())!.Entry);
            QueueJob second = QueueJob.FromEntry((await worker.TakeNewAsync())!.Entry);

            Assert.True(await worker.AnswerAsync(first, Ok(first, "a"), null));
            Assert.False(await worker.AnswerAsync(second, Ok(second, "a"), null));

            StreamEntry[] results = await _redis.Db.StreamRangeAsync(Names.ResultsStream);
            Assert.Equal("job-1", Assert.Single(results)[JobAnswer.IdField]);
            Assert.Equal(results[0].Id, await _redis.Db.StringGetAsync(worker.AnsweredKey("job-1")));
            Assert.Equal(0, Pending());
        }

        [Fact]
        public async Task TwoWorkersAnsweringOneDeliveryWriteOneResult()
        {
            JobStreams slow = Worker("slow"), claimer = Worker("claimer", claimIdleMs: 1);
            await slow.JoinGroupAsync();
            await AddJobAsync("job-2");
            Delivery taken = (await slow.TakeNewAsync())!;
            await Task.Delay(20);
            (Delivery? claimed, _) = await claimer.ClaimAbandonedAsync("0-0");
            Assert.NotNull(claimed);
            Assert.Equal(taken.Entry.Id, claimed!.Entry.Id);
            Assert.Equal(2, claimed.Deliveries);

            QueueJob job = QueueJob.FromEntry(taken.Entry);
            bool[] written = await Task.WhenAll(slow.AnswerAsync(job, Ok(job, "slow"), null),
                                                claimer.AnswerAsync(job, Ok(job, "claimer"), null));

            Assert.Single(written, true);
            Assert.Single(await _redis.Db.StreamRangeAsync(Names.ResultsStream));
            Assert.Equal(0, Pending());
        }

        [Fact]
        public async Task AGivenUpJobGetsItsResultAndDeadLetterEntryAndLosesItsRecordedError()
        {
            JobStreams worker = Worker("a");
            await worker.JoinGroupAsync();
            string entryId = await AddJobAsync("job-3");
            Delivery delivery = (await worker.TakeNewAsync())!;
            await worker.RecordFailureAsync(entryId, "engine fault");
            Assert.Equal("engine fault", await worker.LastFailureAsync(entryId));
            QueueJob job = QueueJob.FromEntry(delivery.Entry);

            Assert.True(await worker.AnswerAsync(
                job, JobAnswer.Result(job, JobAnswer.DeadLetter, JobAnswer.FailureJson(job.ImageName, "engine fault"),
                                      "engine fault", "a", 3),
                JobAnswer.DeadLetterEntry(job, "engine fault", "a", 3)));

            StreamEntry result = Assert.Single(await _redis.Db.StreamRangeAsync(Names.ResultsStream));
            Assert.Equal(JobAnswer.DeadLetter, result[JobAnswer.StatusField]);
            StreamEntry dead = Assert.Single(await _redis.Db.StreamRangeAsync(Names.DeadLetterStream));
            Assert.Equal("engine fault", dead[JobAnswer.ErrorField]);
            Assert.Equal(3, (int)dead[JobAnswer.DeliveriesField]);
            Assert.Equal(entryId, dead[JobAnswer.JobEntryField]);
            // The job's own fields come along, so that it can be put on the jobs stream again.
            Assert.Equal("job-3", dead[QueueJob.IdField]);
            Assert.Equal("true", dead["night"]);
            Assert.Equal(new byte[] { 1, 2 }, (byte[]?)dead[QueueJob.ImageField]);
            Assert.Null(await worker.LastFailureAsync(entryId));
            Assert.Equal(0, Pending());
        }

        [Fact]
        public async Task AJobWithoutAnIdGoesOnlyToTheDeadLetterStream()
        {
            JobStreams worker = Worker("a");
            await worker.JoinGroupAsync();
            await _redis.Db.StreamAddAsync(Names.JobsStream, "image", new byte[] { 1 });
            QueueJob job = QueueJob.FromEntry((await worker.TakeNewAsync())!.Entry);
            Assert.Null(job.Id);

            Assert.True(await worker.AnswerAsync(job, Ok(job, "a"), JobAnswer.DeadLetterEntry(job, job.Problem!, "a", 1)));

            Assert.Empty(await _redis.Db.StreamRangeAsync(Names.ResultsStream));
            Assert.Equal("the job has no id",
                         Assert.Single(await _redis.Db.StreamRangeAsync(Names.DeadLetterStream))[JobAnswer.ErrorField]);
            Assert.Equal(0, Pending());
        }

        [Fact]
        public async Task AJobKeptClaimedIsNotTakenByAnotherWorker()
        {
            JobStreams holder = Worker("holder"), other = Worker("other", claimIdleMs: 200);
            await holder.JoinGroupAsync();
            await AddJobAsync("job-4");
            Delivery taken = (await holder.TakeNewAsync())!;
            for (int i = 0; i < 4; i++)
            {
                await Task.Delay(100);
                await holder.KeepClaimedAsync(new[] { taken.Entry.Id.ToString() });
            }
            Assert.Null((await other.ClaimAbandonedAsync("0-0")).Delivery);

            await Task.Delay(300);
            (Delivery? claimed, _) = await other.ClaimAbandonedAsync("0-0");
            // Keeping it claimed counted no delivery: this claim is its second.
            Assert.Equal(2, claimed!.Deliveries);
        }

        [Fact]
        public async Task AGroupIsJoinedByManyWorkersAndReadsJobsAddedBeforeIt()
        {
            await AddJobAsync("early");
            JobStreams a = Worker("a"), b = Worker("b");
            await a.JoinGroupAsync();
            await b.JoinGroupAsync();
            Assert.Equal("early", QueueJob.FromEntry((await b.TakeNewAsync())!.Entry).Id);
            Assert.Null(await a.TakeNewAsync());
        }
    }
}
