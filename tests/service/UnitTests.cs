// The service's units that requests alone would exercise only by chance: the JSON float form, the gate that
// keeps different down-confidence lists apart, and the slots with their bounded queue.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Qorvax.Server.Http;
using Qorvax.Server.Recognition;
using Xunit;

namespace Qorvax.Server.Tests
{
    public sealed class UnitTests
    {
        // std::to_chars(float): the shortest digits that read back, fixed or scientific, whichever is shorter.
        [Theory]
        [InlineData(0.925f, "0.925")]
        [InlineData(0.95532775f, "0.95532775")]
        [InlineData(1f, "1")]
        [InlineData(0f, "0")]
        [InlineData(-0.5f, "-0.5")]
        [InlineData(1e-5f, "1e-05")]
        [InlineData(0.0001f, "1e-04")]
        [InlineData(0.00123f, "0.00123")]
        [InlineData(1e20f, "1e+20")]
        [InlineData(123456789f, "123456790")]
        [InlineData(float.NaN, "null")]
        [InlineData(float.PositiveInfinity, "null")]
        public void FloatsAreWrittenAsTheToolWritesThem(float value, string expected)
        {
            Assert.Equal(expected, ToolJson.Float(value));
        }

        [Fact]
        public void StringsEscapeOnlyWhatJsonRequires()
        {
            Assert.Equal("\"世田谷 \\\"a\\\\b\\\" \\n\\u0001/\"", ToolJson.String("世田谷 \"a\\b\" \n\u0001/"));
        }

        [Fact]
        public async Task RecognitionsWithDifferentDownProvListsNeverOverlap()
        {
            string applied = "";
            int inside = 0;
            var lists = new[] { new int[0], new[] { 17 }, new[] { 3, 17 } };
            DownProvGate gate = null;
            gate = new DownProvGate(ids =>
            {
                Assert.Equal(0, Volatile.Read(ref inside)); // switched only while nothing runs
                applied = string.Join(",", ids);
            }, lists[0]);
            int violations = 0;
            var tasks = Enumerable.Range(0, 8).Select(worker => Task.Run(() =>
            {
                for (int i = 0; i < 300; i++)
                {
                    int[] mine = lists[(worker + i) % lists.Length];
                    gate.Enter(mine);
                    Interlocked.Increment(ref inside);
                    if (applied != string.Join(",", mine))
                        Interlocked.Increment(ref violations);
                    Thread.SpinWait(200);
                    Interlocked.Decrement(ref inside);
                    gate.Exit();
                }
            })).ToArray();
            await Task.WhenAll(tasks).WaitAsync(TimeSpan.FromSeconds(60));
            Assert.Equal(0, violations);
        }

        [Fact]
        public async Task SlotsRunAtMostTheirNumberAndQueueAtMostTheirQueue()
        {
            using var slots = new RecognitionSlots(2, 1);
            var release = new ManualResetEventSlim();
            int running = 0, most = 0;
            int Work()
            {
                int now = Interlocked.Increment(ref running);
                InterlockedMax(ref most, now);
                release.Wait();
                Interlocked.Decrement(ref running);
                return now;
            }
            var accepted = Enumerable.Range(0, 3).Select(_ => slots.TryRun(Work, CancellationToken.None)).ToList();
            Assert.All(accepted, Assert.NotNull);
            // Both slots inside the work, not merely taken: only then must the two calls overlap.
            for (int i = 0; i < 2000 && (Volatile.Read(ref running) < 2 || slots.Waiting < 1); i++)
                await Task.Delay(5);
            Assert.Equal(2, Volatile.Read(ref running));
            Assert.Equal(1, slots.Waiting);
            Assert.Null(slots.TryRun(Work, CancellationToken.None));

            // A queued call whose caller gave up never runs.
            release.Reset();
            using var giveUp = new CancellationTokenSource();
            release.Set();
            await Task.WhenAll(accepted).WaitAsync(TimeSpan.FromSeconds(30));
            Assert.Equal(2, most);
            release.Reset();
            // Each slot is free again by the time its caller learns the outcome.
            var blockers = Enumerable.Range(0, 2).Select(_ => slots.TryRun(Work, CancellationToken.None)).ToList();
            Assert.All(blockers, Assert.NotNull);
            bool ran = false;
            Task<int> abandoned = slots.TryRun(() => { ran = true; return 0; }, giveUp.Token);
            giveUp.Cancel();
            release.Set();
            await Task.WhenAll(blockers).WaitAsync(TimeSpan.FromSeconds(30));
            await Assert.ThrowsAnyAsync<OperationCanceledException>(() => abandoned);
            Assert.False(ran);
        }

        [Fact]
        public async Task ACallersNextCallFindsTheSlotFree()
        {
            using var slots = new RecognitionSlots(1, 0);
            for (int i = 0; i < 2000; i++)
            {
                Task<int> call = slots.TryRun(() => i, CancellationToken.None);
                Assert.NotNull(call);
                Assert.Equal(i, await call);
            }
        }

        private static void InterlockedMax(ref int target, int value)
        {
            int seen;
            while ((seen = Volatile.Read(ref target)) < value && Interlocked.CompareExchange(ref target, value, seen) != seen)
            {
            }
        }
    }
}
