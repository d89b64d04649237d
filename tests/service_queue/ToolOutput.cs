// What the qorvax tool prints for the same images, the reference for the workers' results; times set to 0,
// since they differ from run to run.
#nullable enable
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

namespace Qorvax.Server.Queue.Tests
{
    internal static class ToolOutput
    {
        /// <summary>The tool's JSON lines for <paramref name="paths"/>, and its exit status.</summary>
        internal static (string[] Lines, int ExitCode) Recognize(params string[] paths)
        {
            var start = new ProcessStartInfo(Path.Combine(Engine.BuildDir, "bin", "qorvax"))
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
                UseShellExecute = false,
            };
            foreach (string arg in new[] { "recognize", "--format", "json", "--jobs", "2" }.Concat(paths))
                start.ArgumentList.Add(arg);
            using Process tool = Process.Start(start)!;
            string output = tool.StandardOutput.ReadToEnd();
            tool.StandardError.ReadToEnd();
            tool.WaitForExit();
            return (output.Split('\n', StringSplitOptions.RemoveEmptyEntries), tool.ExitCode);
        }

        /// <summary>The JSON object with every "processingTime" (the image's and each plate's) set to 0, the rest
        /// byte for byte.</summary>
        internal static string WithoutTimes(string json) =>
            Regex.Replace(json, "\"processingTime\":[0-9]+", "\"processingTime\":0");

        internal static IEnumerable<string> WithoutTimes(IEnumerable<string> lines) => lines.Select(WithoutTimes);
    }
}
