// The service in this process under WebApplicationFactory, on a scripted test engine whose script and
// settings each test chooses, with every log line it writes kept for the test to read.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Net.Http;
using Microsoft.AspNetCore.Hosting;
using Microsoft.AspNetCore.Mvc.Testing;
using Microsoft.Extensions.DependencyInjection;
using Microsoft.Extensions.Logging;
using Qorvax.Core.Tests;

namespace Qorvax.Server.Tests
{
    internal sealed class ServiceHost : WebApplicationFactory<Program>
    {
        private readonly Dictionary<string, string> _settings;

        public static string Fixtures => Path.Combine(ScriptedEngine.SourceDir, "tests", "service", "fixtures");
        public static string Labels => Path.Combine(Fixtures, "labels");

        /// <param name="script">The fixture script the engine answers every call with.</param>
        /// <param name="settings">More configuration, as "Section:Key" = value.</param>
        public ServiceHost(string script = "plate.script", IDictionary<string, string> settings = null)
        {
            // The test drives the very engine file the service loads (see ScriptedEngine).
            ScriptedEngine.Use("full", modelize: false);
            _settings = new Dictionary<string, string>
            {
                ["Engine:Root"] = ScriptedEngine.Root("full"),
                ["Engine:ModelDir"] = Fixtures,
                ["Engine:Models:0"] = script,
                ["Engine:LabelsDir"] = Labels,
            };
            foreach (var (key, value) in settings ?? new Dictionary<string, string>())
                _settings[key] = value;
        }

        public ConcurrentQueue<string> Log { get; } = new ConcurrentQueue<string>();

        protected override void ConfigureWebHost(IWebHostBuilder builder)
        {
            foreach (var (key, value) in _settings)
                builder.UseSetting(key, value);
            builder.ConfigureLogging(logging =>
            {
                logging.SetMinimumLevel(LogLevel.Trace);
                logging.AddProvider(new KeptLog(Log));
            });
        }

        public HttpClient Client() => CreateClient();

        private sealed class KeptLog : ILoggerProvider, ILogger
        {
            private readonly ConcurrentQueue<string> _lines;
            public KeptLog(ConcurrentQueue<string> lines) => _lines = lines;
            public ILogger CreateLogger(string categoryName) => this;
            public void Dispose() { }
            public IDisposable BeginScope<TState>(TState state) => null;
            public bool IsEnabled(LogLevel logLevel) => true;
            public void Log<TState>(LogLevel logLevel, EventId eventId, TState state, Exception exception,
                                    Func<TState, Exception, string> formatter)
            {
                string structured = state is IEnumerable<KeyValuePair<string, object>> pairs
                    ? string.Join(" ", pairs.Select(p => $"{p.Key}={p.Value}"))
                    : "";
                _lines.Enqueue($"{logLevel} {formatter(state, exception)} {structured} {exception}");
            }
        }
    }
}
