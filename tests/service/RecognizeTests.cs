// POST /v1/recognize and /v1/car-attr on the scripted engine: the tool's JSON for every option, the options
// reaching the engine, and the requests refused with 400 and 413.
using System;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Http;
using System.Net.Http.Headers;
using System.Threading.Tasks;
using Qorvax.Core.Tests;
using Xunit;

namespace Qorvax.Server.Tests
{
    public sealed class RecognizeTests : IDisposable
    {
        private readonly ServiceHost _host = new ServiceHost(settings: new System.Collections.Generic.Dictionary<string, string>
        {
            ["Limits:MaxBodyBytes"] = "400000",
        });
        private readonly HttpClient _client;
        private static readonly byte[] Sample = File.ReadAllBytes(Reference.SampleImage);

        public RecognizeTests()
        {
            _client = _host.Client();
        }

        public void Dispose()
        {
            _client.Dispose();
            _host.Dispose();
        }

        private static string[] ToolOnScript(string command, params string[] flags) =>
            new[] { command, "--format", "json", "--engine-root", ScriptedEngine.Root("full"), "--model-dir",
                    ServiceHost.Fixtures, "--model", "plate.script", "--labels", ServiceHost.Labels }
                .Concat(flags).Append(Reference.SampleImage).ToArray();

        private static ByteArrayContent Raw(byte[] bytes)
        {
            var content = new ByteArrayContent(bytes);
            content.Headers.ContentType = new MediaTypeHeaderValue("image/jpeg");
            return content;
        }

        private static MultipartFormDataContent Form(params (string name, byte[] bytes)[] files)
        {
            var form = new MultipartFormDataContent();
            foreach (var (name, bytes) in files)
                form.Add(new ByteArrayContent(bytes), "image", name);
            return form;
        }

        [Theory]
        [InlineData("", -1)]
        [InlineData("night", -1)]
        [InlineData("alpr&attr", ScriptedEngine.FlagFromAlpr)]
        [InlineData("attr=true", ScriptedEngine.FlagDetectAttr)]
        [InlineData("plate-color", ScriptedEngine.FlagDetectPlateColor)]
        [InlineData("verify-bad-plate", ScriptedEngine.FlagVerifyBadPlate)]
        [InlineData("down-prov=17", -1)]
        [InlineData("down-prov=3,17&night", -1)]
        public async Task RecognitionAnswersAsTheToolDoesWithTheSameOptions(string query, int flagSet)
        {
            HttpResponseMessage response = await _client.PostAsync("/v1/recognize?" + query, Raw(Sample));
            string body = await response.Content.ReadAsStringAsync();
            Assert.Equal(HttpStatusCode.OK, response.StatusCode);
            Assert.Equal("application/json; charset=utf-8", response.Content.Headers.ContentType?.ToString());
            if (flagSet >= 0)
                Assert.Equal(1, ScriptedEngine.RecogFlag(flagSet));

            string tool = Reference.Tool(ToolOnScript("recognize", Reference.ToolFlags(query)));
            Assert.Equal(Reference.Comparable(tool), Reference.Comparable(body));
            Assert.Contains("\"display\":", body); // the label tables were read
        }

        [Fact]
        public async Task DownProvOfOneRequestDoesNotOutliveIt()
        {
            string lowered = await (await _client.PostAsync("/v1/recognize?down-prov=17", Raw(Sample))).Content.ReadAsStringAsync();
            string plain = await (await _client.PostAsync("/v1/recognize", Raw(Sample))).Content.ReadAsStringAsync();
            Assert.NotEqual(Reference.Comparable(lowered), Reference.Comparable(plain));
            Assert.Equal(Reference.Comparable(Reference.Tool(ToolOnScript("recognize"))), Reference.Comparable(plain));
        }

        [Fact]
        public async Task MultipartFileGivesTheRawBodysAnswerUnderItsName()
        {
            string raw = await (await _client.PostAsync("/v1/recognize", Raw(Sample))).Content.ReadAsStringAsync();
            HttpResponseMessage response = await _client.PostAsync("/v1/recognize", Form(("gate2.jpg", Sample)));
            string body = await response.Content.ReadAsStringAsync();
            Assert.Equal(HttpStatusCode.OK, response.StatusCode);
            Assert.StartsWith("{\"schemaVersion\":1,\"image\":\"gate2.jpg\",", body);
            Assert.Equal(Reference.Comparable(raw), Reference.Comparable(body));
        }

        [Fact]
        public async Task CarAttrAnswersAsTheToolDoes()
        {
            HttpResponseMessage response = await _client.PostAsync("/v1/car-attr", Raw(Sample));
            string body = await response.Content.ReadAsStringAsync();
            Assert.Equal(HttpStatusCode.OK, response.StatusCode);
            Assert.Equal(Reference.Comparable(Reference.Tool(ToolOnScript("car-attr"))), Reference.Comparable(body));
            Assert.Contains("\"labelName\":\"blue\"", body);
        }

        public static TheoryData<string, string, Func<HttpContent>, string> BadRequests => new()
        {
            { "/v1/recognize", "", () => Raw(new byte[] { 1, 2, 3, 4 }), "not an image" },
            { "/v1/car-attr", "", () => Raw(new byte[] { 1, 2, 3, 4 }), "not an image" },
            { "/v1/recognize", "", () => Raw(new byte[0]), "the request body is empty" },
            { "/v1/recognize", "", () => Form(("a.jpg", Sample), ("b.jpg", Sample)), "one image file; this one has 2" },
            { "/v1/recognize", "", () => new MultipartFormDataContent { { new StringContent("x"), "note" } }, "this one has 0" },
            { "/v1/recognize", "nigth", () => Raw(Sample), "unknown option 'nigth'" },
            { "/v1/recognize", "night=maybe", () => Raw(Sample), "'maybe' is not true or false" },
            { "/v1/recognize", "down-prov=3,x", () => Raw(Sample), "'x' is not a 32-bit integer" },
            { "/v1/car-attr", "night", () => Raw(Sample), "this endpoint takes none" },
        };

        [Theory]
        [MemberData(nameof(BadRequests))]
        public async Task BadRequestsGet400WithWhatIsWrong(string path, string query, Func<HttpContent> content, string message)
        {
            int before = ScriptedEngine.Calls(ScriptedEngine.EntryRecog) + ScriptedEngine.Calls(ScriptedEngine.EntryCarAttr);
            HttpResponseMessage response = await _client.PostAsync(path + "?" + query, content());
            string body = await response.Content.ReadAsStringAsync();
            Assert.Equal(HttpStatusCode.BadRequest, response.StatusCode);
            Assert.Contains(message, body);
            Assert.Equal(before, ScriptedEngine.Calls(ScriptedEngine.EntryRecog) + ScriptedEngine.Calls(ScriptedEngine.EntryCarAttr));
        }

        public static TheoryData<string, Func<HttpContent>> OversizeBodies => new()
        {
            { "declared length", () => Raw(new byte[400001]) },
            { "chunked, no length", () => new StreamContent(new MemoryStream(new byte[400001])) },
            { "multipart", () => Form(("big.jpg", new byte[400001])) },
        };

        [Theory]
        [MemberData(nameof(OversizeBodies))]
        public async Task BodiesOverTheLimitGet413(string kind, Func<HttpContent> content)
        {
            HttpContent body = content();
            if (kind.StartsWith("chunked"))
                body.Headers.ContentLength = null;
            HttpResponseMessage response = await _client.PostAsync("/v1/recognize", body);
            Assert.Equal(HttpStatusCode.RequestEntityTooLarge, response.StatusCode);
            Assert.Contains("larger than the 400000 bytes allowed", await response.Content.ReadAsStringAsync());
            // A body just within the limit is read.
            Assert.Equal(HttpStatusCode.OK, (await _client.PostAsync("/v1/recognize", Raw(Sample))).StatusCode);
        }
    }
}
