// Paths named by jobs: read under the shared-storage root, refused when they lead outside it by "..", an
// absolute path or a symbolic link, and refused altogether when no root is configured.
#nullable enable
using System;
using System.IO;
using Xunit;

namespace Qorvax.Server.Queue.Tests
{
    public sealed class SharedStorageTests : IDisposable
    {
        private readonly string _top = Directory.CreateTempSubdirectory("qorvax-shared-").FullName;
        private string Root => Path.Combine(_top, "root");

        public SharedStorageTests()
        {
            // root/a.jpg, root/sub/b.jpg, root/big.jpg; outside.jpg beside the root; links inside the root to
            // both sides, and a folder whose name shares the root's prefix.
            Directory.CreateDirectory(Path.Combine(Root, "sub"));
            Directory.CreateDirectory(Path.Combine(_top, "root-other"));
            File.WriteAllBytes(Path.Combine(Root, "a.jpg"), new byte[] { 1, 2, 3 });
            File.WriteAllBytes(Path.Combine(Root, "sub", "b.jpg"), new byte[] { 4 });
            File.WriteAllBytes(Path.Combine(Root, "big.jpg"), new byte[100]);
            File.WriteAllBytes(Path.Combine(_top, "outside.jpg"), new byte[] { 9 });
            File.WriteAllBytes(Path.Combine(_top, "root-other", "c.jpg"), new byte[] { 8 });
            File.CreateSymbolicLink(Path.Combine(Root, "to-outside.jpg"), Path.Combine(_top, "outside.jpg"));
            File.CreateSymbolicLink(Path.Combine(Root, "to-a.jpg"), "a.jpg");
            Directory.CreateSymbolicLink(Path.Combine(Root, "up"), _top);
            Directory.CreateSymbolicLink(Path.Combine(Root, "sub", "alias"), Path.Combine(Root, "sub"));
        }

        public void Dispose() => Directory.Delete(_top, true);

        [Theory]
        [InlineData("a.jpg", new byte[] { 1, 2, 3 })]
        [InlineData("sub/b.jpg", new byte[] { 4 })]
        [InlineData("sub/../a.jpg", new byte[] { 1, 2, 3 })]
        [InlineData("./sub/alias/b.jpg", new byte[] { 4 })]
        [InlineData("to-a.jpg", new byte[] { 1, 2, 3 })]
        public void ReadsFilesUnderTheRoot(string path, byte[] expected)
        {
            Assert.Equal(expected, new SharedStorage(Root).Read(path, 1000));
        }

        [Fact]
        public void ReadsAnAbsolutePathUnderTheRoot()
        {
            Assert.Equal(new byte[] { 4 }, new SharedStorage(Root + "/").Read(Path.Combine(Root, "sub", "b.jpg"), 1000));
        }

        [Theory]
        [InlineData("../outside.jpg", "outside")]
        [InlineData("sub/../../outside.jpg", "outside")]
        [InlineData("../root-other/c.jpg", "outside")]
        [InlineData("/etc/passwd", "outside")]
        [InlineData("to-outside.jpg", "outside")]
        [InlineData("up/outside.jpg", "outside")]
        [InlineData("up/root/a.jpg/../../outside.jpg", "outside")]
        [InlineData("missing.jpg", "cannot read")]
        [InlineData("sub", "cannot read")]
        [InlineData("", "empty")]
        [InlineData("a.jpg\0.png", "NUL")]
        [InlineData("big.jpg", "larger than 99 bytes")]
        public void RefusesPathsThatLeaveTheRootOrCannotBeRead(string path, string reason)
        {
            var e = Assert.Throws<JobRejectedException>(() => new SharedStorage(Root).Read(path, 99));
            Assert.Contains(reason, e.Message);
        }

        [Theory]
        [InlineData(null)]
        [InlineData("")]
        public void WithoutARootNoPathIsRead(string? root)
        {
            var storage = new SharedStorage(root);
            Assert.False(storage.Enabled);
            var e = Assert.Throws<JobRejectedException>(() => storage.Read(Path.Combine(Root, "a.jpg"), 1000));
            Assert.Contains("no shared-storage root", e.Message);
        }

        [Fact]
        public void ARootThatIsNoFolderStopsTheWorker()
        {
            Assert.Throws<DirectoryNotFoundException>(() => new SharedStorage(Path.Combine(Root, "a.jpg")));
            Assert.Throws<DirectoryNotFoundException>(() => new SharedStorage(Path.Combine(_top, "none")));
        }
    }
}
