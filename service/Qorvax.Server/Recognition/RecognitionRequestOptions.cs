// The options of one recognition, named as the qorvax tool's flags: from HTTP query parameters or the fields
// of a queue job, both plain string pairs.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using Qorvax.Video;

namespace Qorvax.Server.Recognition
{
    /// <summary>A request option that is unknown or whose value does not parse; its message names both.</summary>
    public sealed class OptionException : Exception
    {
        public OptionException(string message) : base(message) { }
    }

    public sealed record RecognitionRequestOptions
    {
        public const string NightKey = "night";
        public const string AlprKey = "alpr";
        public const string AttrKey = "attr";
        public const string PlateColorKey = "plate-color";
        public const string VerifyBadPlateKey = "verify-bad-plate";
        public const string DownProvKey = "down-prov";

        /// <summary>Every option name, as the HTTP query and a queue job spell it.</summary>
        public static readonly IReadOnlyList<string> Keys =
            new[] { NightKey, AlprKey, AttrKey, PlateColorKey, VerifyBadPlateKey, DownProvKey };

        // The library keeps at most this many down-confidence regions.
        private const int MaxDownProvIds = 32767;

        public static readonly RecognitionRequestOptions Default = new();

        /// <summary>The picture was taken at night (changes the selection rules).</summary>
        public bool Night { get; init; }
        /// <summary>The picture comes from an ALPR camera.</summary>
        public bool Alpr { get; init; }
        /// <summary>Detect car attributes.</summary>
        public bool Attributes { get; init; }
        /// <summary>Detect the plate colour.</summary>
        public bool PlateColor { get; init; }
        /// <summary>Check for bad plates (and apply their penalties).</summary>
        public bool VerifyBadPlate { get; init; }
        /// <summary>Regions whose confidence is lowered; null: the service's configured list.</summary>
        public IReadOnlyList<int>? DownProv { get; init; }

        /// <summary>The flags as the library's recognition takes them.</summary>
        public RecognitionOptions Flags => new RecognitionOptions
        {
            IsNight = Night, FromAlpr = Alpr, DetectAttr = Attributes, DetectPlateColor = PlateColor,
            VerifyBadPlate = VerifyBadPlate,
        };

        /// <summary>
        /// Options from name/value pairs. Flags take true/false, 1/0, yes/no, on/off or an empty value (true,
        /// as "?night" in a query); down-prov is a comma-separated list of region ids, empty for none.
        /// </summary>
        /// <exception cref="OptionException">An unknown name, or a value that does not parse.</exception>
        public static RecognitionRequestOptions FromPairs(IEnumerable<KeyValuePair<string, string?>> pairs)
        {
            var options = new RecognitionRequestOptions();
            var seen = new HashSet<string>(StringComparer.Ordinal);
            foreach (var (name, value) in pairs)
            {
                string key = name.ToLowerInvariant();
                if (!seen.Add(key))
                    throw new OptionException($"option '{name}' is given twice");
                string text = value ?? "";
                options = key switch
                {
                    NightKey => options with { Night = Flag(name, text) },
                    AlprKey => options with { Alpr = Flag(name, text) },
                    AttrKey => options with { Attributes = Flag(name, text) },
                    PlateColorKey => options with { PlateColor = Flag(name, text) },
                    VerifyBadPlateKey => options with { VerifyBadPlate = Flag(name, text) },
                    DownProvKey => options with { DownProv = IdList(name, text) },
                    _ => throw new OptionException(
                        $"unknown option '{name}' (known: {string.Join(", ", Keys)})"),
                };
            }
            return options;
        }

        /// <summary>As <see cref="FromPairs"/>, from a dictionary such as a queue job's option fields.</summary>
        public static RecognitionRequestOptions FromDictionary(IReadOnlyDictionary<string, string> fields) =>
            FromPairs(fields.Select(f => new KeyValuePair<string, string?>(f.Key, f.Value)));

        internal static bool Flag(string name, string text)
        {
            switch (text.Trim().ToLowerInvariant())
            {
                case "":
                case "1":
                case "true":
                case "yes":
                case "on":
                    return true;
                case "0":
                case "false":
                case "no":
                case "off":
                    return false;
                default:
                    throw new OptionException($"option '{name}': '{text}' is not true or false");
            }
        }

        internal static IReadOnlyList<int> IdList(string name, string text)
        {
            if (text.Trim().Length == 0)
                return Array.Empty<int>();
            var ids = new List<int>();
            foreach (string item in text.Split(','))
            {
                if (!int.TryParse(item.Trim(), NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out int id))
                    throw new OptionException($"option '{name}': '{item}' is not a 32-bit integer");
                ids.Add(id);
            }
            if (ids.Count > MaxDownProvIds)
                throw new OptionException($"option '{name}': {ids.Count} ids, at most {MaxDownProvIds}");
            return ids;
        }
    }
}
