// Builds the HTTP service: configuration, the engine loaded at start, the limits and the endpoints.
using Microsoft.AspNetCore.Builder;
using Microsoft.Extensions.Configuration;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.Extensions.Hosting;
using Microsoft.Extensions.Logging;
using Qorvax.Server.Recognition;

namespace Qorvax.Server.Http
{
    public static class HttpService
    {
        public static WebApplication Build(string[] args)
        {
            WebApplicationBuilder builder = WebApplication.CreateBuilder(args);
            EngineSettings engine = builder.Configuration.GetSection(EngineSettings.Section).Get<EngineSettings>() ?? new();
            ServiceLimits limits = builder.Configuration.GetSection(ServiceLimits.Section).Get<ServiceLimits>() ?? new();
            builder.Services.AddSingleton(engine);
            builder.Services.AddSingleton(limits);
            builder.Services.AddSingleton<PlateRecognizer>();
            builder.Services.AddSingleton(_ => new RecognitionSlots(limits.EffectiveConcurrency, limits.EffectiveQueueLength));

            WebApplication app = builder.Build();
            app.Services.GetRequiredService<PlateRecognizer>().Load();
            app.MapGet("/healthz", () => "ok");
            return app;
        }
    }
}
