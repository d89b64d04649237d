// Reads the image file a job names, and only from under the configured shared-storage root: the path is
// resolved with every symbolic link followed, and the file that was opened is checked again, so neither "..",
// an absolute path nor a link can reach a file outside the root.
#nullable enable
using System;
using System.IO;
using System.Runtime.InteropServices;

namespace Qorvax.Server.Queue
{
    /// <summary>A job that can never succeed as given (its answer is final, not retried).</summary>
    public sealed class JobRejectedException : Exception
    {
        public JobRejectedException(string message) : base(message)
        {
        }
    }

    public sealed class SharedStorage
    {
        private readonly string? _root;

        /// <summary>Paths are refused when <paramref name="root"/> is null or empty.</summary>
        /// <exception cref="DirectoryNotFoundException">The root is given but is not a folder.</exception>
        public SharedStorage(string? root)
        {
            if (string.IsNullOrEmpty(root))
                return;
            _root = RealPath(Path.GetFullPath(root));
            if (_root == null || !Directory.Exists(_root))
                throw new DirectoryNotFoundException($"the shared-storage root {root} is not a folder");
        }

        public bool Enabled => _root != null;

        /// <summary>The bytes of the file at <paramref name="jobPath"/>, relative to the root (an absolute path must
        /// lie under it).</summary>
        /// <exception cref="JobRejectedException">Paths are off, the path leads outside the root, the file cannot be
        /// read or is larger than <paramref name="maxBytes"/>.</exception>
        public byte[] Read(string jobPath, long maxBytes)
        {
            if (_root == null)
                throw new JobRejectedException("the worker takes no paths: no shared-storage root is configured");
            if (jobPath.Length == 0 || jobPath.Contains('\0'))
                throw new JobRejectedException("the path is empty or holds a NUL character");
            string? real = RealPath(Path.GetFullPath(jobPath, _root));
            if (real == null)
                throw new JobRejectedException($"cannot read the file {jobPath}");
            if (!IsUnderRoot(real))
                throw new JobRejectedException($"the path {jobPath} leads outside the shared-storage root");
            try
            {
                using var file = new FileStream(real, FileMode.Open, FileAccess.Read, FileShare.Read, 1,
                                                FileOptions.SequentialScan);
                // A link swapped in between the check and the open is caught here: this is the file really open.
                string? opened = File.ResolveLinkTarget($"/proc/self/fd/{file.SafeFileHandle.DangerousGetHandle()}",
                                                        false)?.FullName;
                if (opened != null && !IsUnderRoot(opened))
                    throw new JobRejectedException($"the path {jobPath} leads outside the shared-storage root");
                if (file.Length > maxBytes)
                    throw new JobRejectedException($"the file {jobPath} is larger than {maxBytes} bytes");
                var bytes = new byte[file.Length];
                file.ReadExactly(bytes);
                return bytes;
            }
            catch (Exception e) when (e is IOException or UnauthorizedAccessException)
            {
                throw new JobRejectedException($"cannot read the file {jobPath}: {e.Message}");
            }
        }

        private bool IsUnderRoot(string real) =>
            _root == "/" || real.StartsWith(_root + "/", StringComparison.Ordinal);

        /// <summary>The path with every link and "." or ".." resolved, or null when some part does not exist.</summary>
        private static string? RealPath(string path)
        {
            IntPtr resolved = realpath(path, IntPtr.Zero);
            if (resolved == IntPtr.Zero)
                return null;
            try
            {
                return Marshal.PtrToStringUTF8(resolved);
            }
            finally
            {
                free(resolved);
            }
        }

        [DllImport("libc", SetLastError = true)]
        private static extern IntPtr realpath([MarshalAs(UnmanagedType.LPUTF8Str)] string path, IntPtr resolved);

        [DllImport("libc")]
        private static extern void free(IntPtr pointer);
    }
}
