// Names of the engine's region, kana and car-colour classes (regions.txt, kana.txt, car_colors.txt: line k
// names class k), read from the model folder as the qorvax tool reads them, and a plate's display text.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;

namespace Qorvax.Server.Recognition
{
    internal sealed class LabelTables
    {
        public IReadOnlyList<string>? Regions { get; init; }
        public IReadOnlyList<string>? Kana { get; init; }
        public IReadOnlyList<string>? CarColors { get; init; }

        /// <summary>Whether a plate table is there: then the plate JSON carries its display text.</summary>
        public bool AnyPlateTable => Regions != null || Kana != null;

        public static readonly LabelTables None = new LabelTables();

        /// <summary>Whichever of the three tables exist in <paramref name="folder"/>.</summary>
        public static LabelTables Load(string folder) => new LabelTables
        {
            Regions = ReadTable(Path.Combine(folder, "regions.txt")),
            Kana = ReadTable(Path.Combine(folder, "kana.txt")),
            CarColors = ReadTable(Path.Combine(folder, "car_colors.txt")),
        };

        private static IReadOnlyList<string>? ReadTable(string file)
        {
            if (!File.Exists(file))
                return null;
            // Lines as the tool reads them: split at '\n', one trailing '\r' dropped, no line after a final '\n'.
            string text = File.ReadAllText(file);
            var lines = text.Split('\n').ToList();
            if (lines.Count > 0 && lines[^1].Length == 0)
                lines.RemoveAt(lines.Count - 1);
            return lines.Select(line => line.EndsWith('\r') ? line[..^1] : line).ToArray();
        }

        /// <summary>The name of a decimal class index text, or null when the table lacks it.</summary>
        public static string? Name(IReadOnlyList<string> table, string indexText)
        {
            if (indexText.Length == 0 || !indexText.All(c => c >= '0' && c <= '9'))
                return null;
            if (!ulong.TryParse(indexText, NumberStyles.None, CultureInfo.InvariantCulture, out ulong index) ||
                index >= (ulong)table.Count || table[(int)index].Length == 0)
                return null;
            return table[(int)index];
        }

        /// <summary>"品川 333 む 20-15": names where known (else the raw text), the serial number laid out as on
        /// the plate, empty parts left out.</summary>
        public string DisplayText(IReadOnlyList<string> areaPlates)
        {
            string Named(IReadOnlyList<string>? table, string text) =>
                table != null ? Name(table, text) ?? text : text;
            string[] parts =
            {
                Named(Regions, areaPlates[0]), areaPlates[1], Named(Kana, areaPlates[2]), SerialLayout(areaPlates[3]),
            };
            return string.Join(" ", parts.Where(part => part.Length > 0));
        }

        /// <summary>A four-digit serial number as plates show it: "20-15", leading zeros as dots ("・・12").</summary>
        public static string SerialLayout(string serial)
        {
            if (serial.Length != 4 || !serial.All(c => c >= '0' && c <= '9'))
                return serial;
            int leadingZeros = Math.Min(serial.TakeWhile(c => c == '0').Count(), 3);
            if (leadingZeros == 0)
                return serial[..2] + "-" + serial[2..];
            return new string('・', leadingZeros) + serial[leadingZeros..];
        }
    }
}
