// "Qorvax.Server --worker": a generic host (no HTTP) that loads the engine as the service does, connects to
// Redis and runs the queue worker until SIGTERM or Ctrl-C, then finishes its running jobs.
#nullable enable
using System;
using System.IO;
using System.Linq;
using Microsoft.Extensions.Configuration;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.Extensions.Hosting;
using Microsoft.Extensions.Logging;
using Qorvax.Server.Recognition;
using StackExchange.Redis;

namespace Qorvax.Server.Queue
{
    public static class WorkerCommand
    {
        public const string Flag = "--worker";

        /// <summary>Runs the worker; 0 after a stop, 2 when the settings are wrong or the engine does not load.</summary>
        public static int Run(string[] args)
        {
            string[] rest = args.Where(arg => arg != Flag).ToArray();
            HostApplicationBuilder builder = Host.CreateApplicationBuilder(rest);
            builder.Configuration.AddCommandLine(rest, QueueSettings.Switches);
            QueueSettings queue;
            EngineSettings engine;
            SharedStorage storage;
            try
            {
                queue = builder.Configuration.GetSection(QueueSettings.Section).Get<QueueSettings>() ?? new();
                engine = builder.Configuration.GetSection(EngineSettings.Section).Get<EngineSettings>() ?? new();
                queue.Validate();
                storage = new SharedStorage(queue.SharedRoot);
            }
            // A value that does not convert (--slots many) fails the binding with InvalidOperationException.
            catch (Exception e) when (e is ArgumentException or DirectoryNotFoundException or InvalidOperationException)
            {
                Console.Error.WriteLine($"Qorvax.Server --worker: {e.Message}");
                return 2;
            }

            // While Redis cannot be reached the worker keeps trying, and takes jobs once it can.
            ConfigurationOptions redisOptions = ConfigurationOptions.Parse(queue.Redis);
            redisOptions.AbortOnConnectFail = false;
            builder.Services.Configure<HostOptions>(o => o.ShutdownTimeout = TimeSpan.FromMilliseconds(queue.JobTimeoutMs));
            builder.Services.AddSingleton(queue);
            builder.Services.AddSingleton(engine);
            builder.Services.AddSingleton(storage);
            builder.Services.AddSingleton<IConnectionMultiplexer>(_ => ConnectionMultiplexer.Connect(redisOptions));
            builder.Services.AddSingleton(s => new JobStreams(s.GetRequiredService<IConnectionMultiplexer>().GetDatabase(), queue));
            builder.Services.AddSingleton<PlateRecognizer>();
            builder.Services.AddSingleton<IJobRecognizer, PlateRecognizerJobs>();
            builder.Services.AddSingleton<JobHandler>();
            builder.Services.AddHostedService<QueueWorker>();

            using IHost host = builder.Build();
            PlateRecognizer recognizer = host.Services.GetRequiredService<PlateRecognizer>();
            recognizer.Load();
            if (!recognizer.Ready)
            {
                host.Services.GetRequiredService<ILogger<QueueWorker>>()
                    .LogCritical("the worker takes no jobs: {Problem}", recognizer.Problem);
                return 2;
            }
            host.Run();
            return 0;
        }
    }
}
