// The service's Prometheus metrics, in a registry of the service's own (so that two services in one process,
// as in tests, count apart): requests, their latency, plates found, engine faults and the recognition queue.
using Prometheus;

namespace Qorvax.Server.Http
{
    public sealed class ServiceMetrics
    {
        public ServiceMetrics(RecognitionSlots slots)
        {
            Registry = Metrics.NewCustomRegistry();
            MetricFactory factory = Metrics.WithCustomRegistry(Registry);
            Requests = factory.CreateCounter("qorvax_http_requests_total", "HTTP requests answered, by endpoint and status code.",
                                             "endpoint", "code");
            Latency = factory.CreateHistogram("qorvax_http_request_duration_seconds",
                                              "Time from a request's arrival to its answer, by endpoint.",
                                              new HistogramConfiguration
                                              {
                                                  LabelNames = new[] { "endpoint" },
                                                  Buckets = Histogram.ExponentialBuckets(0.001, 2, 16),
                                              });
            RecognitionCalls = factory.CreateHistogram("qorvax_recognition_duration_seconds",
                                                       "Time of the library call of a recognition or car-attribute request in its slot (decoding included, waiting not).",
                                                       new HistogramConfiguration { Buckets = Histogram.ExponentialBuckets(0.001, 2, 16) });
            PlatesFound = factory.CreateCounter("qorvax_plates_found_total", "Plates found by all recognitions.");
            EngineFaults = factory.CreateCounter("qorvax_engine_faults_total",
                                                 "Engine calls that ended in a fault the library contained.");
            Rejected = factory.CreateCounter("qorvax_requests_rejected_total",
                                             "Requests refused with 503 because every slot and queue place was taken.");
            Gauge waiting = factory.CreateGauge("qorvax_recognition_queue_depth", "Recognitions waiting for a free slot.");
            Gauge running = factory.CreateGauge("qorvax_recognitions_running", "Recognitions running now.");
            factory.CreateGauge("qorvax_recognition_slots", "Recognitions that may run at the same time.").Set(slots.Slots);
            Registry.AddBeforeCollectCallback(() =>
            {
                waiting.Set(slots.Waiting);
                running.Set(slots.Running);
            });
        }

        public CollectorRegistry Registry { get; }
        public Counter Requests { get; }
        public Histogram Latency { get; }
        public Histogram RecognitionCalls { get; }
        public Counter PlatesFound { get; }
        public Counter EngineFaults { get; }
        public Counter Rejected { get; }
    }
}
