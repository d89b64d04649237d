// The figures of one measured run: calls per second over the run, and latency percentiles of its calls.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Qorvax.Server.HttpBench
{
    internal sealed record RunFigures(int Clients, int Calls, double Seconds, double P50Ms, double P99Ms, int Failures)
    {
        public double PerSecond => Calls / Seconds;

        public static RunFigures From(int clients, IReadOnlyList<List<double>> perClientMs, double seconds, int failures)
        {
            double[] all = perClientMs.SelectMany(l => l).OrderBy(v => v).ToArray();
            return new RunFigures(clients, all.Length, seconds, Percentile(all, 0.50), Percentile(all, 0.99), failures);
        }

        private static double Percentile(double[] sorted, double fraction)
        {
            if (sorted.Length == 0)
                return double.NaN;
            int index = (int)Math.Ceiling(fraction * sorted.Length) - 1;
            return sorted[Math.Clamp(index, 0, sorted.Length - 1)];
        }
    }
}
