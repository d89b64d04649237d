// Decoded frames and vehicle passes through the managed assembly, over the scripted engine: a frame gives the
// plates that its encoded bytes give, bad frames are refused with the core's reason, and frames fed to a
// tracker come back as one voted pass.
using System;
using System.IO;
using System.Linq;
using Qorvax.Video;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class VideoTests
    {
        private static readonly string Fixtures = Path.Combine(AppContext.BaseDirectory, "fixtures");

        private static void UseTwoLinePlate()
        {
            ScriptedEngine.Use("full", modelize: false);
            Assert.Equal(0, CSharpWrapper.Modelize(Fixtures, 1, new[] { "two_line_plate.script" }));
        }

        private static byte[] BgrPixels(int width, int height, int stride)
        {
            var pixels = new byte[stride * height];
            for (int i = 0; i < pixels.Length; i++)
                pixels[i] = (byte)(i * 7);
            return pixels;
        }

        [Fact]
        public void FrameGivesThePlatesOfItsEncodedBytes()
        {
            UseTwoLinePlate();
            var options = new RecognitionOptions { VerifyBadPlate = true };
            JPPlateRecognitionResultList encoded =
                CSharpWrapper.JPPlateRecognition(TestImages.SolidBmp(40, 30, 0, 0, 0), "", false, false, true);
            JPPlateRecognitionResultList framed =
                FrameRecognition.Recognize(BgrPixels(40, 30, 128), 40, 30, 128, PixelFormat.Bgr24, options);
            JPPlateRecognitionResult a = encoded.results.Single();
            JPPlateRecognitionResult b = framed.results.Single();
            Assert.Equal(a.PlateNumber, b.PlateNumber);
            Assert.Equal(a.conf, b.conf);
            Assert.Equal(a.areaPlates, b.areaPlates);
            Assert.Equal(a.areaConfidences, b.areaConfidences);
            Assert.Equal(a.rect, b.rect);
            Assert.Equal(a.characterRect, b.characterRect);
            Assert.Equal((a.is_tilted, a.is_bad_plate), (b.is_tilted, b.is_bad_plate));
        }

        [Theory]
        [InlineData(40, 30, 119, PixelFormat.Bgr24, 128 * 30, "below the 120 bytes of one row")]
        [InlineData(40, 30, 128, PixelFormat.Bgr24, 128 * 29, "bytes that the rows span")]
        [InlineData(41, 30, 128, PixelFormat.Nv12, 128 * 45, "even width and height")]
        [InlineData(0, 30, 128, PixelFormat.Gray8, 128 * 30, "must both be positive")]
        [InlineData(40, 30, 128, (PixelFormat)7, 128 * 30, "unknown pixel format")]
        public void BadFramesAreRefusedWithTheReason(int width, int height, long stride, PixelFormat format, int bufferSize,
                                                     string reason)
        {
            UseTwoLinePlate();
            var e = Assert.Throws<ArgumentException>(
                () => FrameRecognition.Recognize(new byte[bufferSize], width, height, stride, format));
            Assert.Contains(reason, e.Message);
        }

        [Fact]
        public unsafe void PointerAndSpanOverloadsAgree()
        {
            UseTwoLinePlate();
            byte[] pixels = BgrPixels(40, 30, 160);
            fixed (byte* p = pixels)
            {
                Assert.Equal(FrameRecognition.Recognize(pixels, 40, 30, 160, PixelFormat.Bgra32).results.Single().PlateNumber,
                             FrameRecognition.Recognize(p, pixels.Length, 40, 30, 160, PixelFormat.Bgra32).results
                                 .Single().PlateNumber);
                // A length shorter than the rows is refused, never read past.
                IntPtr start = (IntPtr)p;
                Assert.Throws<ArgumentException>(
                    () => FrameRecognition.Recognize((byte*)start, pixels.Length - 1, 40, 30, 160, PixelFormat.Bgra32));
            }
        }

        [Fact]
        public void FramesFedToATrackerComeBackAsOnePass()
        {
            UseTwoLinePlate();
            byte[] pixels = BgrPixels(40, 30, 120);
            using var tracker = new PassTracker(new TrackerSettings { CloseAfterFrames = 3 });
            JPPlateRecognitionResult single = null!;
            for (int f = 0; f < 5; f++)
                single = tracker.Feed(f, f * 40.0, pixels, 40, 30, 120, PixelFormat.Bgr24).results.Single();
            Assert.Empty(tracker.TakeClosed());
            tracker.FeedNothing(5, 200.0);
            tracker.FeedNothing(6, 240.0);
            tracker.FeedNothing(7, 280.0);
            VehiclePass pass = Assert.Single(tracker.TakeClosed());
            Assert.Equal(single.areaPlates, pass.AreaPlates);
            Assert.Equal(single.PlateNumber, pass.PlateNumber);
            Assert.Equal((5, 5, 0L, 4L, 0.0, 160.0), (pass.FrameCount, pass.AgreeingFrames, pass.FirstFrame,
                                                      pass.LastFrame, pass.FirstTimestampMs, pass.LastTimestampMs));
            Assert.Equal(single.rect, pass.BestRect);
            Assert.Equal(single.conf, pass.BestConf);
            Assert.Throws<ArgumentOutOfRangeException>(() => tracker.FeedNothing(7, 300.0));
            tracker.Flush();
            Assert.Empty(tracker.TakeClosed());
        }

        [Fact]
        public void SettingsOutOfRangeAreRefused()
        {
            UseTwoLinePlate();
            Assert.Throws<ArgumentException>(() => new PassTracker(new TrackerSettings { MinOverlap = 2f }));
            Assert.Throws<ArgumentException>(() => new PassTracker(new TrackerSettings { CloseAfterFrames = -1 }));
        }
    }
}
