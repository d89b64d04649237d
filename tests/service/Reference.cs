// What the qorvax tool says about an image, the reference that the service's answers are compared with, and
// the parts of a JSON answer that differ between two runs of the same recognition (the milliseconds taken).
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;
using Qorvax.Core.Tests;
using Xunit;

namespace Qorvax.Server.Tests
{
    internal static class Reference
    {
        public static string SampleImage => Path.Combine(ScriptedEngine.SourceDir, "eval", "samples", "scene_00002.jpg");

        /// <summary>The tool's stdout for `qorvax <args>`, which must succeed.</summary>
        public static string Tool(params string[] args)
        {
            var start = new ProcessStartInfo(Path.Combine(ScriptedEngine.BuildDir, "bin", "qorvax"))
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            foreach (string arg in args)
                start.ArgumentList.Add(arg);
            using Process tool = Process.Start(start);
            string output = tool.StandardOutput.ReadToEnd();
            string errors = tool.StandardError.ReadToEnd();
            tool.WaitForExit();
            Assert.True(tool.ExitCode == 0, $"qorvax {string.Join(" ", args)} failed: {errors}");
            return output;
        }

        /// <summary>The JSON with every "processingTime" value set to 0 and the "image" name given.</summary>
        public static string Comparable(string json, string image = "-") =>
            Regex.Replace(Regex.Replace(json.Trim(), "\"processingTime\":[0-9]+", "\"processingTime\":0"),
                          "^\\{\"schemaVersion\":1,\"image\":\"[^\"]*\"", $"{{\"schemaVersion\":1,\"image\":\"{image}\"");

        /// <summary>The tool's flags for the query of a request: "night&amp;down-prov=17" gives --night --down-prov 17.</summary>
        public static string[] ToolFlags(string query) =>
            query.Length == 0
                ? new string[0]
                : query.Split('&').SelectMany(part =>
                {
                    string[] pair = part.Split('=', 2);
                    return pair.Length == 1 || pair[1] == "true"
                        ? new[] { "--" + pair[0] }
                        : new[] { "--" + pair[0], pair[1] };
                }).ToArray();
    }
}
