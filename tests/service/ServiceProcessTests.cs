// The service as the README starts it: its own process on a loopback port, with the engine and models the
// Qorvax.Core package ships. A recognition of the sample scene through HTTP gives the qorvax tool's plates.
using System;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Net.Http;
using System.Net.Sockets;
using System.Text;
using System.Threading.Tasks;
using Qorvax.Core.Tests;
using Xunit;

namespace Qorvax.Server.Tests
{
    public sealed class ServiceProcessTests : IAsyncLifetime
    {
        private const string Key = "process-test-key-5d1e";
        private Process _service;
        private readonly StringBuilder _output = new StringBuilder();
        private HttpClient _client;

        public static string ServiceDll => Path.Combine(ScriptedEngine.BuildDir, "dotnet", "bin", "Qorvax.Server", "release",
                                                        "Qorvax.Server.dll");

        private static int FreePort()
        {
            using var listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            return ((IPEndPoint)listener.LocalEndpoint).Port;
        }

        public async Task InitializeAsync()
        {
            int port = FreePort();
            // README: dotnet Qorvax.Server.dll --urls http://127.0.0.1:8080, the key from the environment.
            var start = new ProcessStartInfo("dotnet")
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            foreach (string arg in new[] { ServiceDll, "--urls", $"http://127.0.0.1:{port}" })
                start.ArgumentList.Add(arg);
            start.Environment["QORVAX_Auth__ApiKey"] = Key;
            _service = new Process { StartInfo = start };
            _service.OutputDataReceived += (_, e) => { lock (_output) _output.AppendLine(e.Data); };
            _service.ErrorDataReceived += (_, e) => { lock (_output) _output.AppendLine(e.Data); };
            _service.Start();
            _service.BeginOutputReadLine();
            _service.BeginErrorReadLine();

            _client = new HttpClient { BaseAddress = new Uri($"http://127.0.0.1:{port}") };
            _client.DefaultRequestHeaders.Add("X-Api-Key", Key);
            for (int i = 0; i < 300; i++)
            {
                try
                {
                    if ((await _client.GetAsync("/readyz")).StatusCode == HttpStatusCode.OK)
                        return;
                }
                catch (HttpRequestException)
                {
                }
                Assert.False(_service.HasExited, "the service ended: " + Output());
                await Task.Delay(100);
            }
            Assert.Fail("the service never became ready: " + Output());
        }

        private string Output()
        {
            lock (_output)
                return _output.ToString();
        }

        public Task DisposeAsync()
        {
            _client?.Dispose();
            if (_service != null && !_service.HasExited)
                _service.Kill();
            _service?.Dispose();
            return Task.CompletedTask;
        }

        [Fact]
        public async Task TheSampleSceneGivesTheToolsPlatesAndTheServiceStopsCleanly()
        {
            byte[] image = File.ReadAllBytes(Reference.SampleImage);
            var form = new MultipartFormDataContent { { new ByteArrayContent(image), "image", "scene_00002.jpg" } };
            HttpResponseMessage response = await _client.PostAsync("/v1/recognize", form);
            string body = await response.Content.ReadAsStringAsync();
            Assert.Equal(HttpStatusCode.OK, response.StatusCode);

            string tool = Reference.Tool("recognize", "--format", "json", Reference.SampleImage);
            Assert.Contains("\"PlateNumber\":", tool); // the sample has plates to compare
            Assert.Equal(Reference.Comparable(tool), Reference.Comparable(body));

            // The raw body, with options, against the tool with the same flags.
            response = await _client.PostAsync("/v1/recognize?night&plate-color", new ByteArrayContent(image));
            Assert.Equal(Reference.Comparable(Reference.Tool("recognize", "--format", "json", "--night", "--plate-color",
                                                             Reference.SampleImage)),
                         Reference.Comparable(await response.Content.ReadAsStringAsync()));

            using (var anonymous = new HttpClient { BaseAddress = _client.BaseAddress })
                Assert.Equal(HttpStatusCode.Unauthorized,
                             (await anonymous.PostAsync("/v1/recognize", new ByteArrayContent(image))).StatusCode);

            // SIGTERM, as systemd and container runtimes stop it: a clean exit, and the key never in the log.
            Assert.Equal(0, Kill(_service.Id, 15));
            Assert.True(_service.WaitForExit(20000), "the service did not stop on SIGTERM");
            _service.WaitForExit();
            Assert.Equal(0, _service.ExitCode);
            Assert.Contains("Now listening on", Output());
            Assert.DoesNotContain(Key, Output());
        }

        [System.Runtime.InteropServices.DllImport("libc", EntryPoint = "kill")]
        private static extern int Kill(int pid, int signal);
    }
}
