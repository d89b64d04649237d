// The service's other endpoints: health and readiness, the metrics, the OpenAPI document, and the API key
// that guards all but the health checks.
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Http;
using System.Text.Json;
using System.Threading.Tasks;
using Xunit;

namespace Qorvax.Server.Tests
{
    public sealed class ServiceEndpointsTests
    {
        private static readonly byte[] Sample = File.ReadAllBytes(Reference.SampleImage);

        [Fact]
        public async Task ReadyOnlyWhenTheEngineAndModelsAreLoaded()
        {
            using (var host = new ServiceHost())
            using (HttpClient client = host.Client())
            {
                HttpResponseMessage ready = await client.GetAsync("/readyz");
                Assert.Equal(HttpStatusCode.OK, ready.StatusCode);
                Assert.Equal(ServiceHost.Fixtures,
                             JsonDocument.Parse(await ready.Content.ReadAsStringAsync()).RootElement.GetProperty("modelDir").GetString());
            }
            // A script that is not there: the engine refuses the models, the process lives but is not ready.
            using (var host = new ServiceHost("missing.script"))
            using (HttpClient client = host.Client())
            {
                Assert.Equal(HttpStatusCode.OK, (await client.GetAsync("/healthz")).StatusCode);
                HttpResponseMessage ready = await client.GetAsync("/readyz");
                Assert.Equal(HttpStatusCode.ServiceUnavailable, ready.StatusCode);
                Assert.Contains("cannot load the models from", await ready.Content.ReadAsStringAsync());
                HttpResponseMessage recognition = await client.PostAsync("/v1/recognize", new ByteArrayContent(Sample));
                Assert.Equal(HttpStatusCode.ServiceUnavailable, recognition.StatusCode);
                Assert.Contains("engine not available", await recognition.Content.ReadAsStringAsync());
            }
        }

        [Fact]
        public async Task MetricsCountRequestsPlatesAndLatency()
        {
            using var host = new ServiceHost();
            using HttpClient client = host.Client();
            for (int i = 0; i < 3; i++)
                await client.PostAsync("/v1/recognize", new ByteArrayContent(Sample));
            await client.PostAsync("/v1/recognize", new ByteArrayContent(new byte[] { 1, 2 }));

            string metrics = await client.GetStringAsync("/metrics");
            Assert.Contains("qorvax_http_requests_total{endpoint=\"recognize\",code=\"200\"} 3", metrics);
            Assert.Contains("qorvax_http_requests_total{endpoint=\"recognize\",code=\"400\"} 1", metrics);
            Assert.Contains("qorvax_http_request_duration_seconds_count{endpoint=\"recognize\"} 4", metrics);
            Assert.Contains("qorvax_plates_found_total 3", metrics); // plate.script: one plate an image
            Assert.Contains("qorvax_engine_faults_total 0", metrics);
            Assert.Contains("qorvax_recognition_queue_depth 0", metrics);
        }

        [Fact]
        public async Task OpenApiDocumentDescribesTheEndpointsAndOptions()
        {
            using var host = new ServiceHost();
            using HttpClient client = host.Client();
            JsonElement document = JsonDocument.Parse(await client.GetStringAsync("/openapi/v1.json")).RootElement;
            JsonElement paths = document.GetProperty("paths");
            foreach (string path in new[] { "/v1/recognize", "/v1/car-attr", "/healthz", "/readyz" })
                Assert.True(paths.TryGetProperty(path, out _), path + " is missing");
            JsonElement recognize = paths.GetProperty("/v1/recognize").GetProperty("post");
            string[] parameters = recognize.GetProperty("parameters").EnumerateArray()
                .Select(p => p.GetProperty("name").GetString()).ToArray();
            Assert.Equal(new[] { "night", "alpr", "attr", "plate-color", "verify-bad-plate", "down-prov" }, parameters);
            Assert.True(recognize.GetProperty("requestBody").GetProperty("content").TryGetProperty("multipart/form-data", out _));
            Assert.True(recognize.GetProperty("responses").TryGetProperty("413", out _));
        }

        private const string Key = "k3y-7f1c9a52-abcdef";

        public static TheoryData<string, string, string, HttpStatusCode> KeyCases => new()
        {
            { "/healthz", null, null, HttpStatusCode.OK },
            { "/readyz", null, null, HttpStatusCode.OK },
            { "/v1/recognize", null, null, HttpStatusCode.Unauthorized },
            { "/v1/recognize", "X-Api-Key", Key + "x", HttpStatusCode.Unauthorized },
            { "/v1/recognize", "X-Api-Key", Key.Substring(1), HttpStatusCode.Unauthorized },
            { "/v1/recognize", "Authorization", "Basic " + Key, HttpStatusCode.Unauthorized },
            { "/v1/recognize", "X-Api-Key", Key, HttpStatusCode.OK },
            { "/v1/recognize", "Authorization", "Bearer " + Key, HttpStatusCode.OK },
            { "/v1/car-attr", null, null, HttpStatusCode.Unauthorized },
            { "/metrics", null, null, HttpStatusCode.Unauthorized },
            { "/metrics", "X-Api-Key", Key, HttpStatusCode.OK },
            { "/openapi/v1.json", null, null, HttpStatusCode.Unauthorized },
        };

        [Theory]
        [MemberData(nameof(KeyCases))]
        public async Task AConfiguredKeyGuardsAllButTheHealthChecksAndIsNeverLogged(string path, string header,
                                                                                      string value, HttpStatusCode expected)
        {
            using var host = new ServiceHost(settings: new Dictionary<string, string> { ["Auth:ApiKey"] = Key });
            using HttpClient client = host.Client();
            var request = new HttpRequestMessage(path.StartsWith("/v1/") ? HttpMethod.Post : HttpMethod.Get, path);
            if (path.StartsWith("/v1/"))
                request.Content = new ByteArrayContent(Sample);
            if (header != null)
                request.Headers.TryAddWithoutValidation(header, value);
            HttpResponseMessage response = await client.SendAsync(request);
            Assert.Equal(expected, response.StatusCode);
            if (expected == HttpStatusCode.Unauthorized)
                Assert.Equal("Bearer", response.Headers.WwwAuthenticate.Single().Scheme);
            Assert.NotEmpty(host.Log);
            Assert.DoesNotContain(host.Log, line => line.Contains(Key.Substring(3)));
        }
    }
}
