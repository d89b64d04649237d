// Optional API-key authentication: when a key is configured, every request but the health checks must carry
// it, as "X-Api-Key: <key>" or "Authorization: Bearer <key>". The key is compared in constant time (over
// SHA-256 digests, so that neither its length nor its content shows in the time taken) and never logged.
using System;
using System.IO;
using System.Linq;
using System.Security.Cryptography;
using System.Text;
using System.Threading.Tasks;
using Microsoft.AspNetCore.Http;
using Microsoft.Extensions.Primitives;

namespace Qorvax.Server.Http
{
    public sealed class ApiKeySettings
    {
        public const string Section = "Auth";

        /// <summary>The key itself (best from the environment: QORVAX_Auth__ApiKey); none: no authentication.</summary>
        public string? ApiKey { get; set; }
        /// <summary>A file whose first line is the key (a systemd credential, a container secret).</summary>
        public string? ApiKeyFile { get; set; }

        /// <summary>The configured key, or null when none is.</summary>
        /// <exception cref="InvalidOperationException">The key is empty, or the key file cannot be read.</exception>
        public string? Resolve()
        {
            string? key = ApiKey;
            if (!string.IsNullOrEmpty(ApiKeyFile))
            {
                try
                {
                    key = File.ReadLines(ApiKeyFile).FirstOrDefault()?.Trim();
                }
                catch (IOException e)
                {
                    throw new InvalidOperationException($"Auth:ApiKeyFile {ApiKeyFile} cannot be read: {e.Message}");
                }
                catch (UnauthorizedAccessException e)
                {
                    throw new InvalidOperationException($"Auth:ApiKeyFile {ApiKeyFile} cannot be read: {e.Message}");
                }
                if (string.IsNullOrEmpty(key))
                    throw new InvalidOperationException($"Auth:ApiKeyFile {ApiKeyFile} holds no key");
            }
            if (key != null && key.Trim().Length == 0)
                throw new InvalidOperationException("Auth:ApiKey is set but empty");
            return key;
        }
    }

    public sealed class ApiKeyCheck
    {
        private readonly byte[]? _keyDigest;

        public ApiKeyCheck(string? key)
        {
            _keyDigest = key == null ? null : SHA256.HashData(Encoding.UTF8.GetBytes(key));
        }

        public bool Enabled => _keyDigest != null;

        /// <summary>Paths open without a key: what a load balancer or an orchestrator probes.</summary>
        public static bool IsOpen(PathString path) =>
            path.Equals("/healthz", StringComparison.Ordinal) || path.Equals("/readyz", StringComparison.Ordinal);

        public bool Accepts(HttpRequest request)
        {
            if (_keyDigest == null)
                return true;
            string? presented = Presented(request);
            if (presented == null)
                return false;
            byte[] digest = SHA256.HashData(Encoding.UTF8.GetBytes(presented));
            return CryptographicOperations.FixedTimeEquals(digest, _keyDigest);
        }

        private static string? Presented(HttpRequest request)
        {
            if (request.Headers.TryGetValue("X-Api-Key", out StringValues header) && header.Count == 1)
                return header[0];
            string? authorization = request.Headers.Authorization.Count == 1 ? request.Headers.Authorization[0] : null;
            const string bearer = "Bearer ";
            if (authorization != null && authorization.StartsWith(bearer, StringComparison.OrdinalIgnoreCase))
                return authorization.Substring(bearer.Length).Trim();
            return null;
        }

        /// <summary>The middleware: a request without the key gets 401 and goes no further.</summary>
        public async Task InvokeAsync(HttpContext context, RequestDelegate next)
        {
            if (IsOpen(context.Request.Path) || Accepts(context.Request))
            {
                await next(context);
                return;
            }
            context.Response.StatusCode = StatusCodes.Status401Unauthorized;
            context.Response.Headers.WWWAuthenticate = "Bearer";
            await context.Response.WriteAsJsonAsync(new { error = "an API key is required: X-Api-Key or Authorization: Bearer" });
        }
    }
}
