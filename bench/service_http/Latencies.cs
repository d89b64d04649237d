// The figures of one measured run: calls per second over the run, and latency percentiles of its calls.
using System;
using System.Collections.Generic;
using System.Linq;

namespace Qorvax.Server.HttpBench
{
    /// <param name="EngineMeanMs">The engine call's own milliseconds (the JSON's "processingTime") on average: what
    /// the recognition took apart from decoding, the service and the transport.</param>
    internal sealed record RunFigures(int Clients, int Calls, double Seconds, double P50Ms, double P99Ms, double MeanMs,
                                      int Failures, double EngineMeanMs)
    {
        public double PerSecond => Calls / Seconds;

        public static RunFigures From(int clients, IReadOnlyList<List<double>> perClientMs, double seconds, int failures,
                                      long engineMs)
        {
            double[] all = perClientMs.SelectMany(l => l).OrderBy(v => v).ToArray();
            int succeeded = all.Length - failures;
            return new RunFigures(clients, all.Length, seconds, Percentile(all, 0.50), Percentile(all, 0.99),
                                  all.Length > 0 ? all.Average() : double.NaN, failures,
                                  succeeded > 0 ? (double)engineMs / succeeded : double.NaN);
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
