// The submit client's inputs, listed as the qorvax tool lists them: each file as given, each folder's image
// files (by extension, not its subfolders) sorted by path; a folder that cannot be read or holds no image
// becomes an input that failed.
#nullable enable
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;

namespace Qorvax.Server.Queue
{
    /// <param name="Error">Why the input cannot be submitted, or null.</param>
    public sealed record ImageInput(string Path, string? Error);

    public static class ImageInputs
    {
        // The extensions that OpenCV's decoders read.
        private static readonly HashSet<string> ImageExtensions = new(StringComparer.OrdinalIgnoreCase)
        {
            ".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".png", ".webp", ".tif", ".tiff", ".pbm", ".pgm", ".ppm",
            ".pnm", ".jp2", ".sr",
        };

        public static List<ImageInput> List(IEnumerable<string> paths)
        {
            var inputs = new List<ImageInput>();
            foreach (string path in paths)
            {
                if (!Directory.Exists(path))
                {
                    inputs.Add(new ImageInput(path, null));
                    continue;
                }
                string[] images;
                bool hasFolders;
                try
                {
                    var entries = new DirectoryInfo(path).EnumerateFileSystemInfos().ToList();
                    hasFolders = entries.Any(e => e is DirectoryInfo);
                    images = entries.Where(e => e is FileInfo && ImageExtensions.Contains(e.Extension))
                                    .Select(e => System.IO.Path.Join(path, e.Name))
                                    .OrderBy(p => p, StringComparer.Ordinal).ToArray();
                }
                catch (Exception e) when (e is IOException or UnauthorizedAccessException)
                {
                    inputs.Add(new ImageInput(path, "cannot read the folder: " + e.Message));
                    continue;
                }
                if (images.Length == 0)
                    inputs.Add(new ImageInput(path, "no image files in the folder" +
                                                    (hasFolders ? " (folders inside it are not read)" : "")));
                inputs.AddRange(images.Select(image => new ImageInput(image, null)));
            }
            return inputs;
        }
    }
}
