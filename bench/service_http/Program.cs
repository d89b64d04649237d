// qorvax_bench_service_http: how much HTTP adds to a recognition. In one run: recognitions called in this
// process on 1, 4 and N threads (N = cores), the same through a Qorvax.Server process on loopback with 1, 4 and
// N clients, the in-process calls again paced as the HTTP requests arrive, one caller alternating HTTP requests
// and in-process calls, and the server's resident memory over many requests.
// Usage: Qorvax.Server.HttpBench [--server Qorvax.Server.dll] [--server-arg ARG]... [--image file]... [--seconds 8]
//        [--requests 100000] [--engine-root DIR] [--model-dir DIR]
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Http;
using System.Net.Sockets;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Extensions.Logging.Abstractions;
using Qorvax.Server.Recognition;

namespace Qorvax.Server.HttpBench
{
    internal static class Program
    {
        private static int Main(string[] args)
        {
            var images = new List<string>();
            string server = Path.Combine(AppContext.BaseDirectory, "..", "..", "Qorvax.Server", "release", "Qorvax.Server.dll");
            double seconds = 8;
            int requests = 100_000;
            var serverArgs = new List<string>();
            // Another engine or model folder (a scripted engine whose calls take a fixed time shows the service's
            // own cost with little noise) is loaded on both sides.
            var engine = new EngineSettings();
            for (int i = 0; i < args.Length; i++)
            {
                switch (args[i])
                {
                    case "--server": server = args[++i]; break;
                    case "--image": images.Add(args[++i]); break;
                    case "--seconds": seconds = double.Parse(args[++i], CultureInfo.InvariantCulture); break;
                    case "--requests": requests = int.Parse(args[++i], CultureInfo.InvariantCulture); break;
                    case "--server-arg": serverArgs.Add(args[++i]); break;
                    case "--engine-root": engine.Root = args[++i]; break;
                    case "--model-dir": engine.ModelDir = args[++i]; break;
                    default:
                        Console.Error.WriteLine($"unknown argument {args[i]}");
                        return 2;
                }
            }
            if (images.Count == 0)
                images.Add(Path.Combine(SourceRoot(), "eval", "samples", "scene_00002.jpg"));
            byte[][] bytes = images.Select(File.ReadAllBytes).ToArray();
            int cores = Environment.ProcessorCount;
            int[] clientCounts = new[] { 1, 4, cores }.Distinct().ToArray();
            Console.WriteLine($"machine: {cores} cores; images: {string.Join(", ", images.Select(Path.GetFileName))}; " +
                              $"{seconds} s a run");

            if (engine.Root != null)
                serverArgs.Add("--Engine:Root=" + engine.Root);
            if (engine.ModelDir != null)
                serverArgs.Add("--Engine:ModelDir=" + engine.ModelDir);
            var recognizer = new PlateRecognizer(engine, NullLogger<PlateRecognizer>.Instance);
            recognizer.Load();
            if (!recognizer.Ready)
                throw new InvalidOperationException("engine not ready: " + recognizer.Problem);
            var inProcess = new Dictionary<int, RunFigures>();
            var http = new Dictionary<int, RunFigures>();
            var paced = new Dictionary<int, RunFigures>();
            string memory;
            (RunFigures http, RunFigures inProcess) alternating;
            using (Process service = StartServer(server, serverArgs, out HttpClient client))
            {
                try
                {
                    long rssReady = RssKiB(service.Id);
                    // In turn at each client count, so that a change in the machine's other load falls on both.
                    foreach (int clients in clientCounts)
                    {
                        inProcess[clients] = Report($"in process, {clients} threads", "calls",
                                                    MeasureInProcess(recognizer, bytes, clients, seconds));
                        var before = ServerTimes(client);
                        http[clients] = Report($"HTTP, {clients} clients", "requests",
                                               Run(clients, seconds, (_, index) => Post(client, bytes[index % bytes.Length]),
                                                   threads: false));
                        var after = ServerTimes(client);
                        double callMs = Mean(before.call, after.call);
                        Console.WriteLine(FormattableString.Invariant(
                            $"  in the server, on average: {Mean(before.request, after.request):F2} ms from request to answer, of which {callMs:F2} ms the library call"));
                        // A slot sleeps between the end of one call and the next request, and a call made after
                        // a sleep is often slower than one made back to back (on a virtual machine most of all),
                        // so the in-process callers now sleep as long before each call.
                        double pauseMs = Math.Max(0, http[clients].MeanMs - callMs);
                        paced[clients] = Report(FormattableString.Invariant(
                                                    $"in process, {clients} threads, {pauseMs:F2} ms idle before each call"),
                                                "calls", MeasureInProcess(recognizer, bytes, clients, seconds, pauseMs));
                    }
                    alternating = MeasureAlternating(client, recognizer, bytes, seconds);
                    memory = MeasureMemory(client, service, bytes, cores, requests, rssReady);
                }
                finally
                {
                    client.Dispose();
                    if (!service.HasExited)
                        service.Kill();
                }
            }

            Console.WriteLine();
            Console.WriteLine("| clients | in-process calls/s | HTTP requests/s | HTTP / in-process | in-process p50 / p99 ms, back to back | in-process p50 / p99 ms, paced as HTTP | HTTP p50 / p99 ms | HTTP p50 overhead ms, over back to back / over paced | engine call ms, back to back / paced / HTTP |");
            Console.WriteLine("|---|---|---|---|---|---|---|---|---|");
            foreach (int clients in clientCounts)
            {
                RunFigures a = inProcess[clients], p = paced[clients], b = http[clients];
                Console.WriteLine(FormattableString.Invariant(
                    $"| {clients} | {a.PerSecond:F1} | {b.PerSecond:F1} | {b.PerSecond / a.PerSecond:F2} x | {a.P50Ms:F2} / {a.P99Ms:F2} | {p.P50Ms:F2} / {p.P99Ms:F2} | {b.P50Ms:F2} / {b.P99Ms:F2} | {b.P50Ms - a.P50Ms:F2} / {b.P50Ms - p.P50Ms:F2} | {a.EngineMeanMs:F1} / {p.EngineMeanMs:F1} / {b.EngineMeanMs:F1} |"));
                if (a.Failures + p.Failures + b.Failures > 0)
                    Console.WriteLine($"  failures: in-process {a.Failures + p.Failures}, HTTP {b.Failures}");
            }
            Console.WriteLine();
            Console.WriteLine(FormattableString.Invariant(
                $"alternating, 1 client: HTTP p50 / p99 {alternating.http.P50Ms:F2} / {alternating.http.P99Ms:F2} ms ({alternating.http.Calls} requests, engine call {alternating.http.EngineMeanMs:F1} ms), in process p50 / p99 {alternating.inProcess.P50Ms:F2} / {alternating.inProcess.P99Ms:F2} ms ({alternating.inProcess.Calls} calls, engine call {alternating.inProcess.EngineMeanMs:F1} ms): HTTP p50 overhead {alternating.http.P50Ms - alternating.inProcess.P50Ms:F2} ms"));
            if (alternating.http.Failures + alternating.inProcess.Failures > 0)
                Console.WriteLine($"  failures: in-process {alternating.inProcess.Failures}, HTTP {alternating.http.Failures}");
            Console.WriteLine(memory);
            RunFigures one = http[1], oneIn = inProcess[1], onePaced = paced[1], all = http[cores], allIn = inProcess[cores];
            Console.WriteLine(FormattableString.Invariant(
                $"targets: HTTP p50 overhead at 1 client {alternating.http.P50Ms - alternating.inProcess.P50Ms:F2} ms over in-process calls alternating with the requests, {one.P50Ms - onePaced.P50Ms:F2} ms over in-process calls paced as the requests, {one.P50Ms - oneIn.P50Ms:F2} ms over calls back to back (at most 0.5); at {cores} clients {all.PerSecond / allIn.PerSecond:F2} x the in-process throughput (at least 0.8)"));
            return 0;
        }

        private static string SourceRoot()
        {
            for (string? dir = AppContext.BaseDirectory; dir != null; dir = Path.GetDirectoryName(dir))
                if (File.Exists(Path.Combine(dir, "eval", "samples", "scene_00002.jpg")))
                    return dir;
            return Directory.GetCurrentDirectory();
        }

        // The server's own sums and counts: request to answer, and the library call in its slot (warm-up included).
        private static ((double sum, double count) request, (double sum, double count) call) ServerTimes(HttpClient client)
        {
            string metrics = client.GetStringAsync("/metrics").GetAwaiter().GetResult();
            double Value(string name)
            {
                // A labelled series appears with its first request.
                string? line = metrics.Split('\n').FirstOrDefault(l => l.StartsWith(name + " ", StringComparison.Ordinal));
                return line == null ? 0 : double.Parse(line.Substring(name.Length + 1), CultureInfo.InvariantCulture);
            }
            return ((Value("qorvax_http_request_duration_seconds_sum{endpoint=\"recognize\"}"),
                     Value("qorvax_http_request_duration_seconds_count{endpoint=\"recognize\"}")),
                    (Value("qorvax_recognition_duration_seconds_sum"), Value("qorvax_recognition_duration_seconds_count")));
        }

        private static double Mean((double sum, double count) before, (double sum, double count) after) =>
            (after.sum - before.sum) * 1000 / (after.count - before.count);

        private static RunFigures Report(string what, string unit, RunFigures run)
        {
            Console.WriteLine(FormattableString.Invariant(
                $"{what}: {run.PerSecond:F1} {unit}/s, p50 {run.P50Ms:F2} ms, p99 {run.P99Ms:F2} ms, engine call {run.EngineMeanMs:F1} ms on average ({run.Calls} {unit})"));
            return run;
        }

        // pauseMs: how long each caller sleeps before each call, not counted in its latency.
        private static RunFigures MeasureInProcess(PlateRecognizer recognizer, byte[][] images, int clients, double seconds,
                                                   double pauseMs = 0)
        {
            uint pauseMicroseconds = (uint)Math.Round(pauseMs * 1000);
            return Run(clients, seconds, (_, index) =>
            {
                RecognitionReply reply = recognizer.Recognize(images[index % images.Length], RecognitionRequestOptions.Default, "-");
                return Task.FromResult(reply.Succeeded ? EngineMs(reply.Json) : -1);
            }, threads: true, beforeCall: pauseMicroseconds == 0 ? null : () => usleep(pauseMicroseconds));
        }

        // One caller that sends a request, then makes the same recognition in process, and so on: both kinds of
        // call meet the machine in the same state, whatever its other load does meanwhile, and the thread that
        // makes each engine call (the server's slot, this process's caller) has waited about one call's time
        // before it. So the difference of the two latencies is what HTTP adds, without the drift between runs
        // that is larger than it on a shared machine.
        private static (RunFigures http, RunFigures inProcess) MeasureAlternating(HttpClient client, PlateRecognizer recognizer,
                                                                                 byte[][] images, double seconds)
        {
            var httpMs = new List<double>();
            var inProcessMs = new List<double>();
            long httpEngineMs = 0, inProcessEngineMs = 0;
            int httpFailures = 0, inProcessFailures = 0;
            long warmUpEnds = Stopwatch.GetTimestamp() + (long)(1.0 * Stopwatch.Frequency);
            // Twice the time of a run, so that each kind makes about as many calls as in one.
            long ends = warmUpEnds + (long)(2 * seconds * Stopwatch.Frequency);
            Task.Run(async () =>
            {
                for (int index = 0; Stopwatch.GetTimestamp() < ends; index++)
                {
                    byte[] image = images[index % images.Length];
                    long started = Stopwatch.GetTimestamp();
                    int engine = await Post(client, image);
                    long answered = Stopwatch.GetTimestamp();
                    RecognitionReply reply = recognizer.Recognize(image, RecognitionRequestOptions.Default, "-");
                    long returned = Stopwatch.GetTimestamp();
                    if (started < warmUpEnds)
                        continue;
                    httpMs.Add((answered - started) * 1000.0 / Stopwatch.Frequency);
                    inProcessMs.Add((returned - answered) * 1000.0 / Stopwatch.Frequency);
                    if (engine < 0)
                        httpFailures++;
                    else
                        httpEngineMs += engine;
                    if (reply.Succeeded)
                        inProcessEngineMs += EngineMs(reply.Json);
                    else
                        inProcessFailures++;
                }
            }).GetAwaiter().GetResult();
            return (RunFigures.From(1, new[] { httpMs }, seconds, httpFailures, httpEngineMs),
                    RunFigures.From(1, new[] { inProcessMs }, seconds, inProcessFailures, inProcessEngineMs));
        }

        // A blocking sleep finer than Thread.Sleep's milliseconds.
        [DllImport("libc", SetLastError = true)]
        private static extern int usleep(uint microseconds);

        // The engine call's own milliseconds, the image object's "processingTime" (it comes after "image").
        private static int EngineMs(string json)
        {
            const string key = "\"processingTime\":";
            int at = json.IndexOf(key, StringComparison.Ordinal) + key.Length;
            int end = at;
            while (end < json.Length && char.IsAsciiDigit(json[end]))
                end++;
            return int.Parse(json.AsSpan(at, end - at), CultureInfo.InvariantCulture);
        }

        private static Process StartServer(string serverDll, List<string> serverArgs, out HttpClient client)
        {
            int port;
            using (var listener = new TcpListener(IPAddress.Loopback, 0))
            {
                listener.Start();
                port = ((IPEndPoint)listener.LocalEndpoint).Port;
            }
            var start = new ProcessStartInfo("dotnet") { RedirectStandardOutput = true, RedirectStandardError = true };
            foreach (string arg in new[] { serverDll, "--urls", $"http://127.0.0.1:{port}", "--Logging:LogLevel:Default=Warning" })
                start.ArgumentList.Add(arg);
            serverArgs.ForEach(start.ArgumentList.Add);
            Process server = Process.Start(start)!;
            server.OutputDataReceived += (_, _) => { };
            server.ErrorDataReceived += (_, e) => { if (e.Data != null) Console.Error.WriteLine("server: " + e.Data); };
            server.BeginOutputReadLine();
            server.BeginErrorReadLine();
            client = new HttpClient(new SocketsHttpHandler { MaxConnectionsPerServer = 1024 })
            {
                BaseAddress = new Uri($"http://127.0.0.1:{port}"),
            };
            WaitReady(client, server);
            return server;
        }

        // The engine's milliseconds of the recognition, or -1 when the request failed.
        private static async Task<int> Post(HttpClient client, byte[] image)
        {
            using var content = new ByteArrayContent(image);
            using HttpResponseMessage response = await client.PostAsync("/v1/recognize", content);
            string json = await response.Content.ReadAsStringAsync();
            return response.StatusCode == HttpStatusCode.OK ? EngineMs(json) : -1;
        }

        private static void WaitReady(HttpClient client, Process server)
        {
            for (int i = 0; i < 600; i++)
            {
                if (server.HasExited)
                    throw new InvalidOperationException("the server ended before it was ready");
                try
                {
                    if (client.GetAsync("/readyz").GetAwaiter().GetResult().StatusCode == HttpStatusCode.OK)
                        return;
                }
                catch (HttpRequestException)
                {
                }
                Thread.Sleep(100);
            }
            throw new InvalidOperationException("the server never became ready");
        }

        // Resident memory of the server over `requests` requests at `clients` at a time: after it became ready,
        // after the first tenth (pools and caches have grown by then), and at the end.
        private static string MeasureMemory(HttpClient client, Process server, byte[][] images, int clients, int requests,
                                            long rssReady)
        {
            int warmUp = requests / 10;
            int next = 0, failures = 0;
            var samples = new List<(int done, long kib)>();
            var stopwatch = Stopwatch.StartNew();
            var workers = Enumerable.Range(0, clients).Select(_ => Task.Run(async () =>
            {
                int index;
                while ((index = Interlocked.Increment(ref next)) <= requests)
                {
                    if (await Post(client, images[index % images.Length]) < 0)
                        Interlocked.Increment(ref failures);
                    if (index % (requests / 10) == 0)
                        lock (samples)
                            samples.Add((index, RssKiB(server.Id)));
                }
            })).ToArray();
            Task.WaitAll(workers);
            double elapsed = stopwatch.Elapsed.TotalSeconds;
            long end = RssKiB(server.Id);
            long afterWarmUp = samples.Where(s => s.done == warmUp).Select(s => s.kib).DefaultIfEmpty(rssReady).First();
            string progression = string.Join(", ", samples.OrderBy(s => s.done).Select(s => $"{s.done / 1000}k {s.kib / 1024} MiB"));
            return FormattableString.Invariant(
                $"memory: server RSS {rssReady / 1024.0:F1} MiB when ready, {afterWarmUp / 1024.0:F1} MiB after {warmUp} requests, {end / 1024.0:F1} MiB after {requests} ({(end - afterWarmUp) * 100.0 / afterWarmUp:+0.0;-0.0} % from {warmUp} on; target within 5 %), {requests / elapsed:F0} requests/s at {clients} clients, {failures} failed\n  RSS by requests: {progression}");
        }

        private static long RssKiB(int pid)
        {
            foreach (string line in File.ReadLines($"/proc/{pid}/status"))
                if (line.StartsWith("VmRSS:", StringComparison.Ordinal))
                    return long.Parse(line.Split(' ', StringSplitOptions.RemoveEmptyEntries)[1], CultureInfo.InvariantCulture);
            return 0;
        }

        // `clients` callers, each calling `call` over and over for a second of warm-up and then for `seconds`;
        // threads: a thread each (blocking calls), else a task each (asynchronous calls).
        // call: the engine's milliseconds of the call, or -1 for a failure. beforeCall: run before each call,
        // outside its latency.
        private static RunFigures Run(int clients, double seconds, Func<int, int, Task<int>> call, bool threads,
                                      Action? beforeCall = null)
        {
            var latencies = Enumerable.Range(0, clients).Select(_ => new List<double>()).ToList();
            long engineMs = 0;
            int failures = 0;
            long warmUpEnds = Stopwatch.GetTimestamp() + (long)(1.0 * Stopwatch.Frequency);
            long ends = warmUpEnds + (long)(seconds * Stopwatch.Frequency);
            async Task Loop(int client)
            {
                int index = client;
                while (true)
                {
                    beforeCall?.Invoke();
                    long started = Stopwatch.GetTimestamp();
                    if (started >= ends)
                        return;
                    int engine = await call(client, index++);
                    long done = Stopwatch.GetTimestamp();
                    if (started < warmUpEnds)
                        continue;
                    if (engine < 0)
                        Interlocked.Increment(ref failures);
                    else
                        Interlocked.Add(ref engineMs, engine);
                    latencies[client].Add((done - started) * 1000.0 / Stopwatch.Frequency);
                }
            }
            if (threads)
            {
                var pool = Enumerable.Range(0, clients)
                    .Select(c => new Thread(() => Loop(c).GetAwaiter().GetResult()) { IsBackground = true }).ToList();
                pool.ForEach(t => t.Start());
                pool.ForEach(t => t.Join());
            }
            else
            {
                Task.WaitAll(Enumerable.Range(0, clients).Select(c => Task.Run(() => Loop(c))).ToArray());
            }
            // Calls that began in the warm-up are not counted; the measured time is the run's own.
            return RunFigures.From(clients, latencies, seconds, failures, engineMs);
        }
    }
}
