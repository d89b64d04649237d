// The image of a request: the raw body, or the one file of a multipart form. Read into a pooled buffer, so
// that a stream of requests does not allocate (and collect) a large array each.
using System;
using System.Buffers;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.AspNetCore.Http;

namespace Qorvax.Server.Http
{
    /// <summary>A request whose body cannot be used; <see cref="StatusCode"/> is 400 or 413.</summary>
    public sealed class ImageBodyException : Exception
    {
        public ImageBodyException(int statusCode, string message) : base(message)
        {
            StatusCode = statusCode;
        }

        public int StatusCode { get; }
    }

    public sealed class ImageBody : IDisposable
    {
        private byte[]? _buffer;

        private ImageBody(byte[] buffer, int length, string name)
        {
            _buffer = buffer;
            Length = length;
            Name = name;
        }

        public int Length { get; }
        /// <summary>The image's name in the JSON: the form file's name, "-" for a raw body.</summary>
        public string Name { get; }
        public ReadOnlySpan<byte> Bytes => _buffer.AsSpan(0, Length);

        public void Dispose()
        {
            byte[]? buffer = Interlocked.Exchange(ref _buffer, null);
            if (buffer != null)
                ArrayPool<byte>.Shared.Return(buffer);
        }

        /// <exception cref="ImageBodyException">The body is too large, empty, or a form without exactly one file.</exception>
        public static async Task<ImageBody> ReadAsync(HttpRequest request, long maxBytes, CancellationToken cancellation)
        {
            if (request.ContentLength > maxBytes)
                throw TooLarge(maxBytes);
            // Kestrel stops a body at its own limit too, but a body read through a form, or under another server,
            // is counted here.
            request.Body = new BoundedStream(request.Body, maxBytes, () => TooLarge(maxBytes));
            try
            {
                // Only a multipart form holds a file; any other body (curl's --data-binary says
                // application/x-www-form-urlencoded) is the image itself.
                if (request.ContentType?.StartsWith("multipart/form-data", StringComparison.OrdinalIgnoreCase) == true)
                    return await ReadFormFileAsync(request, maxBytes, cancellation);
                return await ReadStreamAsync(request.Body, request.ContentLength, "-", maxBytes, cancellation);
            }
            catch (BadHttpRequestException e) when (e.StatusCode == StatusCodes.Status413PayloadTooLarge)
            {
                throw TooLarge(maxBytes);
            }
            catch (InvalidDataException e) when (e.InnerException is not ImageBodyException)
            {
                // A form that does not parse, or one over the form reader's own limits.
                throw new ImageBodyException(StatusCodes.Status400BadRequest, "the multipart form cannot be read: " + e.Message);
            }
        }

        private static ImageBodyException TooLarge(long maxBytes) =>
            new ImageBodyException(StatusCodes.Status413PayloadTooLarge,
                                   $"the request body is larger than the {maxBytes} bytes allowed");

        private static async Task<ImageBody> ReadFormFileAsync(HttpRequest request, long maxBytes,
                                                               CancellationToken cancellation)
        {
            IFormCollection form = await request.ReadFormAsync(cancellation);
            if (form.Files.Count != 1)
                throw new ImageBodyException(StatusCodes.Status400BadRequest,
                                             $"a multipart request carries one image file; this one has {form.Files.Count}");
            IFormFile file = form.Files[0];
            await using Stream stream = file.OpenReadStream();
            string name = string.IsNullOrEmpty(file.FileName) ? file.Name : Path.GetFileName(file.FileName);
            return await ReadStreamAsync(stream, file.Length, name, maxBytes, cancellation);
        }

        private static async Task<ImageBody> ReadStreamAsync(Stream stream, long? declaredLength, string name,
                                                             long maxBytes, CancellationToken cancellation)
        {
            int capacity = (int)Math.Min(declaredLength is > 0 ? declaredLength.Value + 1 : 64 * 1024, maxBytes + 1);
            byte[] buffer = ArrayPool<byte>.Shared.Rent(capacity);
            int length = 0;
            try
            {
                while (true)
                {
                    if (length == buffer.Length)
                    {
                        if (length > maxBytes)
                            throw TooLarge(maxBytes);
                        byte[] larger = ArrayPool<byte>.Shared.Rent((int)Math.Min((long)buffer.Length * 2, maxBytes + 1));
                        buffer.AsSpan(0, length).CopyTo(larger);
                        ArrayPool<byte>.Shared.Return(buffer);
                        buffer = larger;
                    }
                    int read = await stream.ReadAsync(buffer.AsMemory(length), cancellation);
                    if (read == 0)
                        break;
                    length += read;
                    if (length > maxBytes)
                        throw TooLarge(maxBytes);
                }
            }
            catch
            {
                ArrayPool<byte>.Shared.Return(buffer);
                throw;
            }
            if (length == 0)
            {
                ArrayPool<byte>.Shared.Return(buffer);
                throw new ImageBodyException(StatusCodes.Status400BadRequest, "no image: the request body is empty");
            }
            return new ImageBody(buffer, length, name);
        }
    }
}
