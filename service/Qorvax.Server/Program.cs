// Qorvax.Server: the recognition service over HTTP; with --worker a queue worker instead.
using System;
using System.Linq;
using Microsoft.AspNetCore.Builder;
using Microsoft.Extensions.Hosting;
using Qorvax.Server.Http;

namespace Qorvax.Server
{
    public static class Program
    {
        public static int Main(string[] args)
        {
            if (args.Contains(Queue.WorkerCommand.Flag))
                return Queue.WorkerCommand.Run(args);
            if (args.Length > 0 && args[0] == Queue.SubmitCommand.Name)
                return Queue.SubmitCommand.RunAsync(args[1..]).GetAwaiter().GetResult();

            WebApplication app = HttpService.Build(args);
            app.Run();
            return 0;
        }
    }
}
