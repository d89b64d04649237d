// What keeps the service standing: slots and a bounded queue (503 with Retry-After beyond them), the time
// limit of a request (504), and engine faults answered with 500 for their own request alone.
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Http;
using System.Threading.Tasks;
using Qorvax.Core.Tests;
using Xunit;

namespace Qorvax.Server.Tests
{
    public sealed class LimitTests
    {
        private static readonly byte[] Sample = File.ReadAllBytes(Reference.SampleImage);

        private static Task<HttpResponseMessage> Post(HttpClient client, string path = "/v1/recognize") =>
            client.PostAsync(path, new ByteArrayContent(Sample));

        [Fact]
        public async Task BeyondTheSlotsAndTheQueueRequestsGet503WithRetryAfter()
        {
            // slow.script: every recognition takes 600 ms. One slot, one queue place: the third is refused.
            using var host = new ServiceHost("slow.script", new Dictionary<string, string>
            {
                ["Limits:Concurrency"] = "1",
                ["Limits:QueueLength"] = "1",
                ["Limits:RetryAfterSeconds"] = "7",
            });
            using HttpClient client = host.Client();
            int warmUp = ScriptedEngine.Calls(ScriptedEngine.EntryRecog); // the recognition that loading the models makes
            Task<HttpResponseMessage> running = Post(client);
            await WaitUntil(() => ScriptedEngine.Calls(ScriptedEngine.EntryRecog) == warmUp + 1);
            Task<HttpResponseMessage> queued = Post(client);
            await WaitUntil(async () => (await Metric(client, "qorvax_recognition_queue_depth")) == 1);

            HttpResponseMessage refused = await Post(client);
            Assert.Equal(HttpStatusCode.ServiceUnavailable, refused.StatusCode);
            Assert.Equal("7", refused.Headers.GetValues("Retry-After").Single());
            Assert.Contains("all 1 recognition slots and 1 queue places are taken", await refused.Content.ReadAsStringAsync());

            Assert.Equal(HttpStatusCode.OK, (await running).StatusCode);
            Assert.Equal(HttpStatusCode.OK, (await queued).StatusCode);
            Assert.Equal(warmUp + 2, ScriptedEngine.Calls(ScriptedEngine.EntryRecog));
            Assert.Equal(1, await Metric(client, "qorvax_requests_rejected_total"));
        }

        [Fact]
        public async Task ARequestOverItsTimeGets504AndTheServiceGoesOn()
        {
            using var host = new ServiceHost("slow.script", new Dictionary<string, string>
            {
                ["Limits:RequestTimeoutMs"] = "150",
            });
            using HttpClient client = host.Client();
            HttpResponseMessage late = await Post(client);
            Assert.Equal(HttpStatusCode.GatewayTimeout, late.StatusCode);
            Assert.Contains("did not finish within 150 ms", await late.Content.ReadAsStringAsync());
            Assert.Equal(HttpStatusCode.OK, (await client.GetAsync("/healthz")).StatusCode);
        }

        [Theory]
        [InlineData("/v1/recognize", ScriptedEngine.EntryRecog, ScriptedEngine.FaultThrowStd)]
        [InlineData("/v1/recognize", ScriptedEngine.EntryRecog, ScriptedEngine.FaultSegv)]
        [InlineData("/v1/car-attr", ScriptedEngine.EntryCarAttr, ScriptedEngine.FaultSegv)]
        public async Task AnEngineFaultFailsItsOwnRequestAlone(string path, int entry, int fault)
        {
            using var host = new ServiceHost();
            using HttpClient client = host.Client();
            Assert.Equal(HttpStatusCode.OK, (await Post(client, path)).StatusCode);

            ScriptedEngine.SetFault(entry, fault);
            HttpResponseMessage failed = await Post(client, path);
            string body = await failed.Content.ReadAsStringAsync();
            ScriptedEngine.SetFault(entry, ScriptedEngine.FaultNone);
            Assert.Equal(HttpStatusCode.InternalServerError, failed.StatusCode);
            Assert.Contains("\"error\":", body);
            Assert.Contains(path == "/v1/recognize" ? "engine fault" : "failed with status -9", body);

            HttpResponseMessage after = await Post(client, path);
            Assert.Equal(HttpStatusCode.OK, after.StatusCode);
            Assert.Equal(HttpStatusCode.OK, (await client.GetAsync("/readyz")).StatusCode);
            Assert.Equal(1, await Metric(client, "qorvax_engine_faults_total"));
        }

        internal static async Task<double> Metric(HttpClient client, string name)
        {
            string text = await client.GetStringAsync("/metrics");
            string line = text.Split('\n').Single(l => l.StartsWith(name + " "));
            return double.Parse(line.Substring(name.Length + 1), System.Globalization.CultureInfo.InvariantCulture);
        }

        private static Task WaitUntil(System.Func<bool> condition) => WaitUntil(() => Task.FromResult(condition()));

        private static async Task WaitUntil(System.Func<Task<bool>> condition)
        {
            for (int i = 0; i < 500 && !await condition(); i++)
                await Task.Delay(10);
            Assert.True(await condition(), "the service never reached the state the test waits for");
        }
    }
}
