// Queue throughput with 1, 2 and 4 worker processes on the shipped CPU engine and the sample images: each
// run starts its workers against a private redis-server, warms them, puts the jobs on the stream at once
// and times them until the last result; the worker counts take turns. Prints a table; every result must be
// "ok", one per job.
#nullable enable
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using Qorvax.Server.Queue;
using Qorvax.Server.Queue.Tests;
using StackExchange.Redis;

internal static class QueueBench
{
    private const string Usage =
        "usage: dotnet run --project bench/service_queue -c Release -p:QorvaxBuildDir=BUILD -- [options]\n" +
        "  --workers LIST        worker process counts, default 1,2,4\n" +
        "  --slots N             recognition slots (threads) per worker, default 2\n" +
        "  --jobs-per-slot N     jobs per slot in each timed run, default 150\n" +
        "  --repeat N            timed runs per worker count; the median is shown, default 3";

    private static async Task<int> Main(string[] args)
    {
        int[] workerCounts = { 1, 2, 4 };
        int slots = 2, jobsPerSlot = 150, repeat = 3;
        for (int i = 0; i + 1 < args.Length; i += 2)
        {
            switch (args[i])
            {
            case "--workers": workerCounts = args[i + 1].Split(',').Select(int.Parse).ToArray(); break;
            case "--slots": slots = int.Parse(args[i + 1]); break;
            case "--jobs-per-slot": jobsPerSlot = int.Parse(args[i + 1]); break;
            case "--repeat": repeat = int.Parse(args[i + 1]); break;
            default: Console.Error.WriteLine(Usage); return 2;
            }
        }
        if (args.Length % 2 != 0)
        {
            Console.Error.WriteLine(Usage);
            return 2;
        }

        byte[][] images = Directory.GetFiles(Path.Combine(Engine.SourceDir, "eval", "samples"), "*.jpg")
                                   .OrderBy(p => p, StringComparer.Ordinal).Select(File.ReadAllBytes).ToArray();
        using var redis = new RedisServer();
        Engine engine = Engine.Shipped();
        // The worker counts are timed in turn, run after run, so that a change in the machine's other load
        // falls on all of them alike.
        var seconds = workerCounts.ToDictionary(workers => workers, _ => new List<double>());
        for (int run = 0; run < repeat; run++)
        {
            foreach (int workers in workerCounts)
                seconds[workers].Add(await TimeRunAsync(redis, engine, workers, slots, jobsPerSlot * slots * workers,
                                                        images));
        }
        var rows = workerCounts.Select(workers => (Workers: workers, Jobs: jobsPerSlot * slots * workers,
                                                   Seconds: seconds[workers].OrderBy(s => s).ElementAt(repeat / 2)))
                               .ToList();

        double single = rows[0].Jobs / rows[0].Seconds / rows[0].Workers;
        Console.WriteLine($"Queue throughput, {slots} slots per worker, {Environment.ProcessorCount} cores, " +
                          $"median of {repeat} runs, sample images in turn");
        Console.WriteLine("| workers | cores busy | jobs | seconds | jobs/s | x one worker | per worker |");
        Console.WriteLine("|---:|---:|---:|---:|---:|---:|---:|");
        foreach (var (workers, jobs, secs) in rows)
        {
            double rate = jobs / secs;
            Console.WriteLine($"| {workers} | {workers * slots} | {jobs} | {secs:F2} | {rate:F1} | " +
                              $"{rate / single:F2} | {rate / single / workers:F2} |");
        }
        return 0;
    }

    private static async Task<double> TimeRunAsync(RedisServer redis, Engine engine, int workerCount, int slots,
                                                   int jobs, byte[][] images)
    {
        redis.Flush();
        WorkerProcess[] workers = await WorkerProcess.StartManyAsync(
            redis, engine, Enumerable.Range(0, workerCount).Select(i => $"bench-{i}"), "--slots", slots.ToString());
        try
        {
            // Warm-up: every slot has recognised before the clock starts.
            await RunJobsAsync(redis.Db, "warm", workerCount * slots * 4, images);
            var clock = Stopwatch.StartNew();
            await RunJobsAsync(redis.Db, "timed", jobs, images);
            return clock.Elapsed.TotalSeconds;
        }
        finally
        {
            foreach (WorkerProcess worker in workers)
                worker.Dispose();
        }
    }

    private static async Task RunJobsAsync(IDatabase db, string prefix, int count, byte[][] images)
    {
        var names = new QueueSettings();
        long before = await db.StreamLengthAsync(names.ResultsStream);
        var none = new Dictionary<string, string>();
        await Task.WhenAll(Enumerable.Range(0, count).Select(i => db.StreamAddAsync(names.JobsStream,
            QueueJob.NewJob($"{prefix}-{i}", $"{prefix}-{i}", images[i % images.Length], null, none))));
        while (await db.StreamLengthAsync(names.ResultsStream) < before + count)
            await Task.Delay(2);
        StreamEntry[] results = await db.StreamRangeAsync(names.ResultsStream, "-", "+");
        var mine = results.Where(r => r[JobAnswer.IdField].ToString().StartsWith(prefix + "-", StringComparison.Ordinal))
                          .ToArray();
        if (mine.Length != count || mine.Select(r => r[JobAnswer.IdField].ToString()).Distinct().Count() != count ||
            mine.Any(r => r[JobAnswer.StatusField] != JobAnswer.Ok))
            throw new InvalidOperationException($"{prefix}: expected {count} distinct ok results, got {mine.Length}");
    }
}
