// A private redis-server for one test class, on a free loopback port, with nothing saved to disk.
#nullable enable
using System;
using System.Diagnostics;
using System.Net;
using System.Net.Sockets;
using System.Threading;
using StackExchange.Redis;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class RedisServer : IDisposable
    {
        private readonly Process _process;

        public int Port { get; }
        public string ConnectionString => $"127.0.0.1:{Port}";
        public ConnectionMultiplexer Connection { get; }
        public IDatabase Db => Connection.GetDatabase();

        public RedisServer()
        {
            Port = FreePort();
            var start = new ProcessStartInfo("redis-server")
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
            };
            foreach (string arg in new[] { "--port", Port.ToString(), "--bind", "127.0.0.1", "--save", "",
                                           "--appendonly", "no", "--dir", System.IO.Path.GetTempPath() })
                start.ArgumentList.Add(arg);
            _process = Process.Start(start) ?? throw new InvalidOperationException("redis-server did not start");
            _process.OutputDataReceived += (_, _) => { };
            _process.ErrorDataReceived += (_, _) => { };
            _process.BeginOutputReadLine();
            _process.BeginErrorReadLine();
            try
            {
                Connection = Connect();
            }
            catch
            {
                _process.Kill();
                _process.Dispose();
                throw;
            }
        }

        private ConnectionMultiplexer Connect()
        {
            var deadline = DateTime.UtcNow.AddSeconds(20);
            while (true)
            {
                try
                {
                    return ConnectionMultiplexer.Connect($"{ConnectionString},connectTimeout=1000,allowAdmin=true");
                }
                catch (RedisConnectionException) when (DateTime.UtcNow < deadline && !_process.HasExited)
                {
                    Thread.Sleep(50);
                }
            }
        }

        /// <summary>Empties the server between tests.</summary>
        public void Flush() => Db.Execute("FLUSHALL");

        private static int FreePort()
        {
            var listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            int port = ((IPEndPoint)listener.LocalEndpoint).Port;
            listener.Stop();
            return port;
        }

        public void Dispose()
        {
            Connection.Dispose();
            if (!_process.HasExited)
                _process.Kill();
            _process.WaitForExit();
            _process.Dispose();
        }
    }
}
