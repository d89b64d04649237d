// Builds the HTTP service: configuration (appsettings.json, QORVAX_ and standard environment variables, the
// command line), the engine loaded at start, the limits, authentication, metrics, OpenAPI and the endpoints.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;
using Microsoft.AspNetCore.Builder;
using Microsoft.AspNetCore.Http;
using Microsoft.AspNetCore.Server.Kestrel.Core;
using Microsoft.Extensions.Configuration;
using Microsoft.Extensions.Configuration.CommandLine;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.AspNetCore.Hosting;
using Microsoft.Extensions.Hosting;
using Prometheus;
using Qorvax.Server.Recognition;

namespace Qorvax.Server.Http
{
    public static class HttpService
    {
        /// <summary>Short command-line switches for the settings one sets most.</summary>
        public static readonly IReadOnlyDictionary<string, string> Switches = new Dictionary<string, string>
        {
            ["--engine-root"] = "Engine:Root",
            ["--model-dir"] = "Engine:ModelDir",
            ["--labels"] = "Engine:LabelsDir",
            ["--port"] = "Port",
            ["--max-body-bytes"] = "Limits:MaxBodyBytes",
            ["--concurrency"] = "Limits:Concurrency",
            ["--queue-length"] = "Limits:QueueLength",
            ["--timeout-ms"] = "Limits:RequestTimeoutMs",
        };

        /// <summary>
        /// The service's configuration sources in rising precedence: the appsettings.json beside the service,
        /// what the builder reads (appsettings.json of the current folder,
        /// appsettings.{Environment}.json, environment variables such as Engine__Root), then variables with the
        /// QORVAX_ prefix (QORVAX_Engine__Root), then the command line (--Engine:Root=..., or the short switches).
        /// </summary>
        public static void AddServiceConfiguration(ConfigurationManager configuration, string[] args)
        {
            // The appsettings.json published beside the service counts wherever it is started from (the builder
            // reads the one in the current folder, which overrides it).
            var beside = new Microsoft.Extensions.Configuration.Json.JsonConfigurationSource
            {
                Path = "appsettings.json",
                Optional = true,
                FileProvider = new Microsoft.Extensions.FileProviders.PhysicalFileProvider(AppContext.BaseDirectory),
            };
            configuration.Sources.Insert(0, beside);
            foreach (var source in configuration.Sources.OfType<CommandLineConfigurationSource>().ToList())
                configuration.Sources.Remove(source);
            configuration.AddEnvironmentVariables("QORVAX_");
            configuration.AddCommandLine(args, Switches.ToDictionary(s => s.Key, s => s.Value));
            // Port N (--port N, QORVAX_Port) listens on every interface at N, as a replica behind a load
            // balancer or in a container must; it takes the place of Urls.
            if (configuration["Port"] is { Length: > 0 } port)
                configuration["Urls"] = $"http://0.0.0.0:{port}";
        }

        private const string InlineSocketCompletions = "DOTNET_SYSTEM_NET_SOCKETS_INLINE_COMPLETIONS";

        /// <summary>
        /// Has the runtime complete socket operations on the threads that wait for the sockets, instead of
        /// queueing each completion to the thread pool: with Kestrel's inline scheduling a request is then read
        /// and parsed where its bytes arrived, one thread wake-up less a request. The runtime reads the setting
        /// when the process makes its first socket, so this comes first; a value the operator set stands.
        /// </summary>
        public static void PreferInlineSocketCompletions()
        {
            if (Environment.GetEnvironmentVariable(InlineSocketCompletions) == null)
                Environment.SetEnvironmentVariable(InlineSocketCompletions, "1");
        }

        /// <param name="configure">Changes to the builder after the service's own (tests use it).</param>
        public static WebApplication Build(string[] args, Action<WebApplicationBuilder>? configure = null)
        {
            WebApplicationBuilder builder = WebApplication.CreateBuilder(args);
            AddServiceConfiguration(builder.Configuration, args);
            configure?.Invoke(builder);

            // Settings are read from the built configuration, so that what a test host adds while the host is
            // built counts as well.
            builder.Services.AddSingleton(sp => Section<EngineSettings>(sp, EngineSettings.Section));
            builder.Services.AddSingleton(sp => Section<ServiceLimits>(sp, ServiceLimits.Section));
            builder.Services.AddSingleton(sp => new ApiKeyCheck(Section<ApiKeySettings>(sp, ApiKeySettings.Section).Resolve()));
            builder.Services.AddSingleton<PlateRecognizer>();
            builder.Services.AddSingleton(sp =>
            {
                var limits = sp.GetRequiredService<ServiceLimits>();
                return new RecognitionSlots(limits.EffectiveConcurrency, limits.EffectiveQueueLength);
            });
            builder.Services.AddSingleton<ServiceMetrics>();
            builder.Services.AddSingleton<RecognitionEndpoints>();
            builder.Services.AddOptions<KestrelServerOptions>().Configure<ServiceLimits>((kestrel, limits) =>
                kestrel.Limits.MaxRequestBodySize = limits.MaxBodyBytes);
            // A request's bytes are parsed and read, and its answer sent, on the thread where the socket's read
            // or the slot's call completed, instead of being passed on to a Kestrel I/O queue and the thread pool
            // at each step: those hand-overs wake threads and cost the most at low load. It is safe here because
            // no endpoint blocks: the engine calls run on the slot threads.
            builder.WebHost.UseSockets(sockets => sockets.UnsafePreferInlineScheduling = true);
            builder.Services.AddOptions<Microsoft.AspNetCore.Http.Features.FormOptions>().Configure<ServiceLimits>(
                (form, limits) => form.MultipartBodyLengthLimit = Math.Max(limits.MaxBodyBytes, form.MultipartBodyLengthLimit));
            builder.Services.AddOpenApi(options => options.AddDocumentTransformer((document, _, _) =>
            {
                document.Info.Title = "Qorvax.Server";
                document.Info.Description = "Japanese licence-plate recognition over HTTP.";
                return Task.CompletedTask;
            }));

            WebApplication app = builder.Build();
            app.Services.GetRequiredService<PlateRecognizer>().Load();
            MapEndpoints(app);
            return app;
        }

        private static T Section<T>(IServiceProvider services, string name) where T : new() =>
            services.GetRequiredService<IConfiguration>().GetSection(name).Get<T>() ?? new T();

        private static void MapEndpoints(WebApplication app)
        {
            ApiKeyCheck apiKey = app.Services.GetRequiredService<ApiKeyCheck>();
            if (apiKey.Enabled)
                app.Use((context, next) => apiKey.InvokeAsync(context, next));

            var endpoints = app.Services.GetRequiredService<RecognitionEndpoints>();
            var recognizer = app.Services.GetRequiredService<PlateRecognizer>();
            ServiceMetrics metrics = app.Services.GetRequiredService<ServiceMetrics>();

            // As delegates rather than request delegates, so that the OpenAPI document lists them.
            ServiceOpenApi.Describe(app.MapPost(RecognitionEndpoints.RecognizePath, (Func<HttpContext, Task>)endpoints.Recognize)
                    .WithName("Recognize")
                    .WithSummary("The plates of one image, as `qorvax recognize --format json` writes them."),
                RecognitionRequestOptions.Keys);
            ServiceOpenApi.Describe(app.MapPost(RecognitionEndpoints.CarAttrPath, (Func<HttpContext, Task>)endpoints.CarAttr)
                    .WithName("CarAttr")
                    .WithSummary("The car attribute of one image, as `qorvax car-attr --format json` writes it."),
                Array.Empty<string>());
            app.MapGet("/healthz", () => Results.Text("ok\n"))
                .WithName("Health").WithSummary("The process is alive.");
            app.MapGet("/readyz", () => recognizer.Ready
                    ? Results.Json(new { ready = true, modelDir = recognizer.ModelDir })
                    : Results.Json(new { ready = false, problem = recognizer.Problem },
                                   statusCode: StatusCodes.Status503ServiceUnavailable))
                .WithName("Ready").WithSummary("The engine and its models are loaded.");
            app.MapMetrics(settings => settings.Registry = metrics.Registry, "/metrics");
            app.MapOpenApi();
        }
    }
}
