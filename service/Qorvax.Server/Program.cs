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
            // Queue worker: the branch for --worker goes here, before the HTTP host is built.

            WebApplication app = HttpService.Build(args);
            app.Run();
            return 0;
        }
    }
}
