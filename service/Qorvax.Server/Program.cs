// Qorvax.Server: the recognition service over HTTP; with --worker a queue worker instead.
using System.Linq;
using Microsoft.AspNetCore.Builder;
using Qorvax.Server.Http;

namespace Qorvax.Server
{
    // Not static: tests start the service through it (WebApplicationFactory<Program>).
    public sealed class Program
    {
        public static int Main(string[] args)
        {
            if (args.Contains(Queue.WorkerCommand.Flag))
                return Queue.WorkerCommand.Run(args);
            if (args.Length > 0 && args[0] == Queue.SubmitCommand.Name)
                return Queue.SubmitCommand.RunAsync(args[1..]).GetAwaiter().GetResult();

            HttpService.PreferInlineSocketCompletions();
            WebApplication app = HttpService.Build(args);
            app.Run();
            return 0;
        }
    }
}
