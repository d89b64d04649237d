// The qorvax tool's JSON, byte for byte: one-line objects whose floats are the shortest decimal that reads
// back to the same single-precision value, in the C++ std::to_chars form ("0.925", "1e-05"), and whose
// strings escape only what JSON requires. System.Text.Json writes other float and escape forms, so clients
// comparing the service's answers with the tool's would see differences that are not there.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Qorvax.Server.Recognition
{
    internal sealed class ToolJsonObject
    {
        private readonly StringBuilder _body = new StringBuilder("{");

        public ToolJsonObject Raw(string key, string json)
        {
            if (_body.Length > 1)
                _body.Append(',');
            _body.Append(ToolJson.String(key)).Append(':').Append(json);
            return this;
        }

        public ToolJsonObject Text(string key, string value) => Raw(key, ToolJson.String(value));
        public ToolJsonObject Integer(string key, long value) => Raw(key, value.ToString(CultureInfo.InvariantCulture));
        public ToolJsonObject Real(string key, float value) => Raw(key, ToolJson.Float(value));
        public ToolJsonObject Boolean(string key, bool value) => Raw(key, value ? "true" : "false");

        public override string ToString() => _body.ToString() + "}";
    }

    internal static class ToolJson
    {
        /// <summary>"schemaVersion" of the tool's top-level objects.</summary>
        public const int SchemaVersion = 1;

        /// <summary>A top-level object: every one starts with the schema version.</summary>
        public static ToolJsonObject VersionedObject() => new ToolJsonObject().Integer("schemaVersion", SchemaVersion);

        public static string Array(IEnumerable<string> values) => "[" + string.Join(",", values) + "]";

        /// <summary>
        /// The shortest decimal that reads back to <paramref name="value"/> as a float, in fixed or scientific
        /// form, whichever is shorter (fixed on a tie); null for NaN and infinities, which JSON cannot hold.
        /// </summary>
        public static string Float(float value)
        {
            if (!float.IsFinite(value))
                return "null";
            // .NET's round-trip text has the shortest digits; only their layout differs from to_chars.
            string shortest = value.ToString("R", CultureInfo.InvariantCulture);
            bool negative = shortest.StartsWith('-');
            if (negative)
                shortest = shortest.Substring(1);
            int exponentAt = shortest.IndexOfAny(new[] { 'E', 'e' });
            int exponent = exponentAt < 0 ? 0 : int.Parse(shortest.AsSpan(exponentAt + 1), CultureInfo.InvariantCulture);
            string mantissa = exponentAt < 0 ? shortest : shortest.Substring(0, exponentAt);
            int point = mantissa.IndexOf('.');
            string digits = point < 0 ? mantissa : mantissa.Remove(point, 1);
            // value = 0.<digits> x 10^pointPosition
            int pointPosition = (point < 0 ? mantissa.Length : point) + exponent;
            int leadingZeros = 0;
            while (leadingZeros < digits.Length - 1 && digits[leadingZeros] == '0')
                leadingZeros++;
            digits = digits.Substring(leadingZeros);
            pointPosition -= leadingZeros;
            digits = digits.TrimEnd('0');
            if (digits.Length == 0)
                return negative ? "-0" : "0";

            string fixedForm;
            if (pointPosition <= 0)
                fixedForm = "0." + new string('0', -pointPosition) + digits;
            else if (pointPosition < digits.Length)
                fixedForm = digits.Substring(0, pointPosition) + "." + digits.Substring(pointPosition);
            else
                fixedForm = digits + new string('0', pointPosition - digits.Length);

            int scientificExponent = pointPosition - 1;
            string scientificForm = digits.Substring(0, 1) + (digits.Length > 1 ? "." + digits.Substring(1) : "") + "e" +
                                    (scientificExponent < 0 ? "-" : "+") +
                                    Math.Abs(scientificExponent).ToString("00", CultureInfo.InvariantCulture);
            string chosen = scientificForm.Length < fixedForm.Length ? scientificForm : fixedForm;
            return negative ? "-" + chosen : chosen;
        }

        /// <summary>A JSON string literal, non-ASCII characters as they are (UTF-8 on the wire).</summary>
        public static string String(string text)
        {
            var builder = new StringBuilder(text.Length + 2);
            builder.Append('"');
            foreach (char c in text)
            {
                switch (c)
                {
                    case '"': builder.Append("\\\""); break;
                    case '\\': builder.Append("\\\\"); break;
                    case '\b': builder.Append("\\b"); break;
                    case '\f': builder.Append("\\f"); break;
                    case '\n': builder.Append("\\n"); break;
                    case '\r': builder.Append("\\r"); break;
                    case '\t': builder.Append("\\t"); break;
                    default:
                        if (c < 0x20)
                            builder.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                        else
                            builder.Append(c);
                        break;
                }
            }
            return builder.Append('"').ToString();
        }
    }
}
