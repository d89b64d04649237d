// Vehicle passes for .NET hosts: frames fed in order to the core's tracker, which groups each plate's readings
// across frames and hands out one voted reading per pass once the plate has left.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using Qorvax.Interop;

namespace Qorvax.Video
{
    /// <summary>How the tracker groups plates; null keeps the core's default.</summary>
    public sealed record TrackerSettings
    {
        /// <summary>Frames fed without the plate after which its pass closes (default 10).</summary>
        public int? CloseAfterFrames { get; init; }
        /// <summary>Least overlap, 0 to 1, with where the plate is expected (default 0.1).</summary>
        public float? MinOverlap { get; init; }
        /// <summary>Largest share, 0 to 1, of differing number characters (default 0.5).</summary>
        public float? MaxReadingDistance { get; init; }
        /// <summary>Passes seen in fewer frames are dropped (default 1).</summary>
        public int? MinFrames { get; init; }
    }

    /// <summary>One plate seen across frames, with its voted reading.</summary>
    public sealed class VehiclePass
    {
        /// <summary>The voted areas joined as a single reading's are.</summary>
        public string PlateNumber { get; init; } = "";
        /// <summary>The mean of the four voted area confidences.</summary>
        public float Conf { get; init; }
        /// <summary>Region, class number, kana and serial number, voted.</summary>
        public IReadOnlyList<string> AreaPlates { get; init; } = Array.Empty<string>();
        /// <summary>Per area: the weighted share of the winning characters times the agreeing frames' mean confidence.</summary>
        public IReadOnlyList<float> AreaConfidences { get; init; } = Array.Empty<float>();
        /// <summary>Frames in which the plate was seen.</summary>
        public int FrameCount { get; init; }
        /// <summary>Frames whose reading equals the voted one in all four areas.</summary>
        public int AgreeingFrames { get; init; }
        /// <summary>The first frame in which the plate was seen.</summary>
        public long FirstFrame { get; init; }
        /// <summary>The last frame in which the plate was seen.</summary>
        public long LastFrame { get; init; }
        /// <summary>The timestamp fed with the first frame.</summary>
        public double FirstTimestampMs { get; init; }
        /// <summary>The timestamp fed with the last frame.</summary>
        public double LastTimestampMs { get; init; }
        /// <summary>The frame of the most confident single reading, its plate rectangle and confidence.</summary>
        public long BestFrame { get; init; }
        /// <summary>x, y, width and height of the plate in the best frame.</summary>
        public IReadOnlyList<int> BestRect { get; init; } = Array.Empty<int>();
        /// <summary>The confidence of the best single reading.</summary>
        public float BestConf { get; init; }

        internal static unsafe VehiclePass FromNative(in QvxPass p)
        {
            var areas = new string[4];
            var confidences = new float[4];
            var rect = new int[4];
            for (int k = 0; k < 4; k++)
            {
                areas[k] = CheckedNative.ReadText(p.area_plates[k]) ?? "";
                confidences[k] = p.area_confidences[k];
                rect[k] = p.best_rect[k];
            }
            return new VehiclePass
            {
                PlateNumber = CheckedNative.ReadText(p.plate_number) ?? "",
                Conf = p.conf,
                AreaPlates = areas,
                AreaConfidences = confidences,
                FrameCount = p.frame_count,
                AgreeingFrames = p.agreeing_frames,
                FirstFrame = p.first_frame,
                LastFrame = p.last_frame,
                FirstTimestampMs = p.first_timestamp_ms,
                LastTimestampMs = p.last_timestamp_ms,
                BestFrame = p.best_frame,
                BestRect = rect,
                BestConf = p.best_conf,
            };
        }
    }

    /// <summary>A tracker for one camera: feed every frame in order, collect the closed passes, flush at the
    /// end. One thread at a time.</summary>
    public sealed unsafe class PassTracker : IDisposable
    {
        private readonly QvxTrackerHandle _tracker;

        /// <summary>A tracker with <c>settings</c> (null: every default); ArgumentException for values out of range.</summary>
        public PassTracker(TrackerSettings? settings = null)
        {
            TrackerSettings s = settings ?? new TrackerSettings();
            var native = new QvxTrackerSettings
            {
                struct_size = (uint)sizeof(QvxTrackerSettings),
                close_after_frames = s.CloseAfterFrames ?? 0,
                min_overlap = s.MinOverlap ?? 0f,
                max_reading_distance = s.MaxReadingDistance ?? 0f,
                min_frames = s.MinFrames ?? 0,
            };
            int status = NativeMethods.qvx_tracker_create(&native, out _tracker);
            if (status != (int)QvxStatus.Ok)
            {
                _tracker.Dispose();
                CheckedNative.Check(status, nameof(settings));
            }
        }

        /// <summary>Recognises one decoded frame (as <see cref="FrameRecognition"/> does), feeds its plates to the
        /// tracker and returns them; <c>frameIndex</c> must grow from call to call.</summary>
        public JPPlateRecognitionResultList Feed(long frameIndex, double timestampMs, ReadOnlySpan<byte> pixels,
                                                 int width, int height, long stride, PixelFormat format,
                                                 RecognitionOptions? options = null)
        {
            fixed (byte* data = pixels)
            {
                return Feed(frameIndex, timestampMs, data, pixels.Length, width, height, stride, format, options);
            }
        }

        /// <summary>As the span overload, for pixels at a pointer with <c>length</c> readable bytes.</summary>
        public JPPlateRecognitionResultList Feed(long frameIndex, double timestampMs, byte* pixels, long length,
                                                 int width, int height, long stride, PixelFormat format,
                                                 RecognitionOptions? options = null)
        {
            using QvxResultsHandle results =
                FrameRecognition.RecognizeNative(pixels, length, width, height, stride, format, options, "");
            CheckedNative.Check(NativeMethods.qvx_tracker_feed(_tracker, frameIndex, timestampMs, results),
                                nameof(frameIndex));
            return FrameRecognition.ReadResults(results);
        }

        /// <summary>A frame that was not recognised (skipped or unreadable): it counts towards the gap.</summary>
        public void FeedNothing(long frameIndex, double timestampMs)
        {
            CheckedNative.Check(NativeMethods.qvx_tracker_feed_nothing(_tracker, frameIndex, timestampMs, IntPtr.Zero),
                                nameof(frameIndex));
        }

        /// <summary>Closes every open pass, at the end of the input.</summary>
        public void Flush() => CheckedNative.Check(NativeMethods.qvx_tracker_flush(_tracker));

        /// <summary>The passes closed since the last call, in closing order.</summary>
        public IReadOnlyList<VehiclePass> TakeClosed()
        {
            CheckedNative.Check(NativeMethods.qvx_tracker_take_closed(_tracker, out QvxPassesHandle passes));
            using (passes)
            {
                CheckedNative.Check(NativeMethods.qvx_passes_count(passes, out int count));
                var list = new List<VehiclePass>(count);
                for (int i = 0; i < count; i++)
                {
                    CheckedNative.Check(NativeMethods.qvx_passes_get(passes, i, out QvxPass pass, (nuint)sizeof(QvxPass)));
                    list.Add(VehiclePass.FromNative(in pass));
                }
                return list;
            }
        }

        /// <summary>Frees the native tracker and the passes it still holds.</summary>
        public void Dispose() => _tracker.Dispose();
    }
}
