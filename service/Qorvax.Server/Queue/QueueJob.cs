// One job as it stands in the jobs stream: its id, its image (the bytes, or a path on shared storage), the
// name its result gives the image, and the recognition options (every other field, named as in the HTTP query).
#nullable enable
using System;
using System.Collections.Generic;
using StackExchange.Redis;

namespace Qorvax.Server.Queue
{
    public sealed class QueueJob
    {
        public const string IdField = "id";
        public const string ImageField = "image";
        public const string PathField = "path";
        public const string NameField = "name";

        /// <summary>The stream entry's id (the delivery's handle, for acknowledging it).</summary>
        public string EntryId { get; }
        /// <summary>The job's own id, under which its result is written; null when the job has none.</summary>
        public string? Id { get; }
        public byte[]? Image { get; }
        public string? Path { get; }
        /// <summary>The "image" of the result: the job's name, else its path, else its id.</summary>
        public string ImageName { get; }
        public IReadOnlyDictionary<string, string> Options { get; }
        /// <summary>Why the job cannot be run as given, or null.</summary>
        public string? Problem { get; }
        /// <summary>Every field as it came, for the dead-letter entry.</summary>
        public NameValueEntry[] Fields { get; }

        private QueueJob(string entryId, NameValueEntry[] fields, string? id, byte[]? image, string? path,
                         string? name, Dictionary<string, string> options, string? problem)
        {
            EntryId = entryId;
            Fields = fields;
            Id = id;
            Image = image;
            Path = path;
            ImageName = name ?? path ?? id ?? entryId;
            Options = options;
            Problem = problem;
        }

        public static QueueJob FromEntry(StreamEntry entry)
        {
            string? id = null, path = null, name = null;
            byte[]? image = null;
            var options = new Dictionary<string, string>(StringComparer.Ordinal);
            var repeated = new List<string>();
            foreach (NameValueEntry field in entry.Values)
            {
                string key = field.Name.ToString();
                bool seen = key switch
                {
                    IdField => Take(ref id, field.Value.ToString()),
                    PathField => Take(ref path, field.Value.ToString()),
                    NameField => Take(ref name, field.Value.ToString()),
                    ImageField => Take(ref image, (byte[]?)field.Value ?? Array.Empty<byte>()),
                    _ => !options.TryAdd(key, field.Value.ToString()),
                };
                if (seen)
                    repeated.Add(key);
            }
            string? problem = null;
            if (string.IsNullOrEmpty(id))
                problem = "the job has no id";
            else if (repeated.Count > 0)
                problem = $"the job repeats the field \"{repeated[0]}\"";
            else if ((image == null) == (path == null))
                problem = $"a job carries either \"{ImageField}\" (the bytes) or \"{PathField}\" (a file on shared storage)";
            return new QueueJob(entry.Id.ToString(), entry.Values, string.IsNullOrEmpty(id) ? null : id, image,
                                path, name, options, problem);
        }

        /// <summary>Sets the field once; true when it was set already.</summary>
        private static bool Take<T>(ref T? slot, T value) where T : class
        {
            if (slot != null)
                return true;
            slot = value;
            return false;
        }

        /// <summary>The fields of a new job, as the submit client writes them.</summary>
        public static NameValueEntry[] NewJob(string id, string name, byte[]? image, string? path,
                                              IReadOnlyDictionary<string, string> options)
        {
            var fields = new List<NameValueEntry> { new(IdField, id), new(NameField, name) };
            if (image != null)
                fields.Add(new NameValueEntry(ImageField, image));
            if (path != null)
                fields.Add(new NameValueEntry(PathField, path));
            foreach (var (key, value) in options)
                fields.Add(new NameValueEntry(key, value));
            return fields.ToArray();
        }
    }
}
