// "Qorvax.Server submit": puts a folder of images (or image files) on the jobs stream, waits for their
// results and prints one JSON object a line, in input order, as "qorvax recognize --format json" prints them.
#nullable enable
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading.Tasks;
using StackExchange.Redis;

namespace Qorvax.Server.Queue
{
    public static class SubmitCommand
    {
        public const string Name = "submit";
        private const int SubmittedAtOnce = 64;
        private static readonly TimeSpan ResultPoll = TimeSpan.FromMilliseconds(20);

        public const string Usage =
            "usage: Qorvax.Server submit [options] PATH...\n" +
            "  PATH                      image files or folders of images\n" +
            "  --redis CONNECTION        Redis connection string (default localhost:6379)\n" +
            "  --jobs-stream NAME        default qorvax:jobs\n" +
            "  --results-stream NAME     default qorvax:results\n" +
            "  --option NAME=VALUE       recognition option, named as in the HTTP query (repeatable)\n" +
            "  --shared-root FOLDER      send paths relative to FOLDER (shared storage) instead of the bytes\n" +
            "  --timeout-seconds N       give up waiting for results after N seconds (default 600)\n" +
            "exit status: 0 every image recognised, 1 some image failed or got no result, 2 usage or connection error";

        private sealed class Arguments
        {
            public string Redis = "localhost:6379";
            public string JobsStream = new QueueSettings().JobsStream;
            public string ResultsStream = new QueueSettings().ResultsStream;
            public readonly Dictionary<string, string> Options = new(StringComparer.Ordinal);
            public string? SharedRoot;
            public double TimeoutSeconds = 600;
            public readonly List<string> Paths = new();
        }

        public static async Task<int> RunAsync(string[] args)
        {
            Arguments a;
            try
            {
                a = Parse(args);
            }
            catch (ArgumentException e)
            {
                Console.Error.WriteLine($"Qorvax.Server submit: {e.Message}\n{Usage}");
                return 2;
            }
            ConnectionMultiplexer redis;
            try
            {
                redis = await ConnectionMultiplexer.ConnectAsync(a.Redis);
            }
            catch (RedisConnectionException e)
            {
                Console.Error.WriteLine($"Qorvax.Server submit: cannot reach Redis at {a.Redis}: {e.Message}");
                return 2;
            }
            using (redis)
            {
                try
                {
                    return await SubmitAsync(redis.GetDatabase(), a);
                }
                catch (RedisException e)
                {
                    Console.Error.WriteLine($"Qorvax.Server submit: Redis at {a.Redis} failed: {e.Message}");
                    return 2;
                }
            }
        }

        private static async Task<int> SubmitAsync(IDatabase db, Arguments a)
        {
            List<ImageInput> inputs = ImageInputs.List(a.Paths);
            var lines = new string?[inputs.Count];
            var errors = new string?[inputs.Count];
            var waiting = new Dictionary<string, int>(StringComparer.Ordinal);

            // Results are read from the last entry before the first job, so that none can be missed.
            StreamEntry[] last = await db.StreamRangeAsync(a.ResultsStream, "-", "+", 1, Order.Descending);
            RedisValue position = last.Length == 0 ? "0-0" : last[0].Id;

            string batch = Guid.NewGuid().ToString("N");
            var adds = new List<Task>();
            for (int i = 0; i < inputs.Count; i++)
            {
                string? error = inputs[i].Error;
                NameValueEntry[]? fields = error == null ? JobFields(a, inputs[i].Path, $"{batch}-{i}", out error) : null;
                if (fields == null)
                {
                    errors[i] = error;
                    lines[i] = JobAnswer.FailureJson(inputs[i].Path, error!);
                    continue;
                }
                waiting[$"{batch}-{i}"] = i;
                adds.Add(db.StreamAddAsync(a.JobsStream, fields));
                if (adds.Count == SubmittedAtOnce)
                {
                    await Task.WhenAll(adds);
                    adds.Clear();
                }
            }
            await Task.WhenAll(adds);

            int printed = PrintReady(lines, 0);
            DateTime deadline = DateTime.UtcNow.AddSeconds(a.TimeoutSeconds);
            while (waiting.Count > 0 && DateTime.UtcNow < deadline)
            {
                StreamEntry[] entries = await db.StreamReadAsync(a.ResultsStream, position, 512);
                if (entries.Length == 0)
                {
                    await Task.Delay(ResultPoll);
                    continue;
                }
                position = entries[^1].Id;
                foreach (StreamEntry entry in entries)
                {
                    string id = entry[JobAnswer.IdField].ToString();
                    if (!waiting.Remove(id, out int index))
                        continue;
                    lines[index] = entry[JobAnswer.ResultField].ToString();
                    if (entry[JobAnswer.StatusField] != JobAnswer.Ok)
                        errors[index] = entry[JobAnswer.ErrorField].ToString();
                }
                printed = PrintReady(lines, printed);
            }
            foreach (int index in waiting.Values)
            {
                errors[index] = $"no result within {a.TimeoutSeconds} s";
                lines[index] = JobAnswer.FailureJson(inputs[index].Path, errors[index]!);
            }
            PrintReady(lines, printed);
            for (int i = 0; i < inputs.Count; i++)
            {
                if (errors[i] != null)
                    Console.Error.WriteLine($"Qorvax.Server submit: {inputs[i].Path}: {errors[i]}");
            }
            return errors.All(error => error == null) ? 0 : 1;
        }

        /// <summary>The job's fields, or null with <paramref name="error"/> when the file cannot be submitted.</summary>
        private static NameValueEntry[]? JobFields(Arguments a, string path, string id, out string? error)
        {
            error = null;
            if (a.SharedRoot != null)
            {
                string relative = Path.GetRelativePath(Path.GetFullPath(a.SharedRoot), Path.GetFullPath(path));
                if (relative == ".." || relative.StartsWith("../", StringComparison.Ordinal) || Path.IsPathRooted(relative))
                {
                    error = $"not under the shared-storage root {a.SharedRoot}";
                    return null;
                }
                return QueueJob.NewJob(id, path, null, relative, a.Options);
            }
            try
            {
                return QueueJob.NewJob(id, path, File.ReadAllBytes(path), null, a.Options);
            }
            catch (Exception e) when (e is IOException or UnauthorizedAccessException)
            {
                error = "cannot read the file";
                return null;
            }
        }

        /// <summary>Prints the lines from <paramref name="from"/> up to the first one still missing.</summary>
        private static int PrintReady(string?[] lines, int from)
        {
            while (from < lines.Length && lines[from] != null)
                Console.Out.WriteLine(lines[from++]);
            Console.Out.Flush();
            return from;
        }

        private static Arguments Parse(string[] args)
        {
            var a = new Arguments();
            for (int i = 0; i < args.Length; i++)
            {
                string arg = args[i];
                if (!arg.StartsWith("--", StringComparison.Ordinal))
                {
                    a.Paths.Add(arg);
                    continue;
                }
                if (i + 1 >= args.Length)
                    throw new ArgumentException($"{arg} needs a value");
                string value = args[++i];
                switch (arg)
                {
                case "--redis": a.Redis = value; break;
                case "--jobs-stream": a.JobsStream = value; break;
                case "--results-stream": a.ResultsStream = value; break;
                case "--shared-root": a.SharedRoot = value; break;
                case "--timeout-seconds":
                    if (!double.TryParse(value, System.Globalization.CultureInfo.InvariantCulture, out a.TimeoutSeconds) ||
                        a.TimeoutSeconds <= 0)
                        throw new ArgumentException($"--timeout-seconds takes a positive number, not {value}");
                    break;
                case "--option":
                    int equals = value.IndexOf('=');
                    if (equals <= 0)
                        throw new ArgumentException($"--option takes NAME=VALUE, not {value}");
                    string name = value[..equals];
                    if (name is QueueJob.IdField or QueueJob.ImageField or QueueJob.PathField or QueueJob.NameField)
                        throw new ArgumentException($"\"{name}\" is a job field, not an option");
                    a.Options[name] = value[(equals + 1)..];
                    break;
                default: throw new ArgumentException($"unknown option {arg}");
                }
            }
            if (a.Paths.Count == 0)
                throw new ArgumentException("no PATH given");
            return a;
        }
    }
}
