// A read-only view of a request body that fails once more than a given number of bytes come through it.
using System;
using System.IO;
using System.Threading;
using System.Threading.Tasks;

namespace Qorvax.Server.Http
{
    internal sealed class BoundedStream : Stream
    {
        private readonly Stream _inner;
        private readonly long _limit;
        private readonly Func<Exception> _overLimit;
        private long _read;

        public BoundedStream(Stream inner, long limit, Func<Exception> overLimit)
        {
            _inner = inner;
            _limit = limit;
            _overLimit = overLimit;
        }

        private int Counted(int read)
        {
            _read += read;
            if (_read > _limit)
                throw _overLimit();
            return read;
        }

        public override int Read(byte[] buffer, int offset, int count) => Counted(_inner.Read(buffer, offset, count));

        public override async ValueTask<int> ReadAsync(Memory<byte> buffer, CancellationToken cancellationToken = default) =>
            Counted(await _inner.ReadAsync(buffer, cancellationToken));

        public override Task<int> ReadAsync(byte[] buffer, int offset, int count, CancellationToken cancellationToken) =>
            ReadAsync(buffer.AsMemory(offset, count), cancellationToken).AsTask();

        public override bool CanRead => true;
        public override bool CanSeek => false;
        public override bool CanWrite => false;
        public override long Length => throw new NotSupportedException();
        public override long Position
        {
            get => _read;
            set => throw new NotSupportedException();
        }
        public override void Flush() { }
        public override long Seek(long offset, SeekOrigin origin) => throw new NotSupportedException();
        public override void SetLength(long value) => throw new NotSupportedException();
        public override void Write(byte[] buffer, int offset, int count) => throw new NotSupportedException();
    }
}
