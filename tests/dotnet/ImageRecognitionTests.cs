// The status-carrying calls of Qorvax.Recognition over the scripted engine: each kind of failure comes back as
// its outcome with the library's status and text (never as an empty list that looks like "no plate"), and a
// successful call gives exactly what the classic call gives.
using System;
using System.IO;
using System.Linq;
using Qorvax.Recognition;
using Qorvax.Video;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class ImageRecognitionTests
    {
        private static readonly byte[] Image = TestImages.SolidBmp(4, 3, 10, 20, 30);
        private static readonly string Fixtures = Path.Combine(AppContext.BaseDirectory, "fixtures");

        // One plate from the engine, so that a failure's empty list cannot pass for the engine's own answer.
        private static void UseOnePlateEngine()
        {
            ScriptedEngine.Use();
            ScriptedEngine.SetPlateCount(1);
            ScriptedEngine.SetHeader(0, 0, 0, 200, 100, 200, 100);
            ScriptedEngine.SetCandidate(0, 0, 12, 0.9f, 10, 10, 40, 40);
        }

        // A variant that lacks an entry point cannot load models: its Modelize only reports the missing one.
        private static void UseVariant(string variant)
        {
            if (variant == "full")
            {
                UseOnePlateEngine();
                return;
            }
            ScriptedEngine.Use(variant, modelize: false);
            CSharpWrapper.Modelize("models", 0, Array.Empty<string>());
        }

        public static TheoryData<string, string, byte[], int, string, RecognitionOutcome, int> Failures => new()
        {
            { "text bytes", "full", TestImages.NotAnImage, ScriptedEngine.FaultNone, "", RecognitionOutcome.NotAnImage, -4 },
            { "no bytes", "full", Array.Empty<byte>(), ScriptedEngine.FaultNone, "", RecognitionOutcome.NotAnImage, -4 },
            { "standard exception", "full", Image, ScriptedEngine.FaultThrowStd, "", RecognitionOutcome.EngineFault, -9 },
            { "other exception", "full", Image, ScriptedEngine.FaultThrowOther, "", RecognitionOutcome.EngineFault, -9 },
            { "segmentation fault", "full", Image, ScriptedEngine.FaultSegv, "", RecognitionOutcome.EngineFault, -9 },
            { "no entry point", "no_recog", Image, ScriptedEngine.FaultNone, "", RecognitionOutcome.EngineUnavailable, -8 },
            { "path of 256 bytes", "full", Image, ScriptedEngine.FaultNone, new string('p', 256), RecognitionOutcome.Failed, -3 },
        };

        [Theory]
        [MemberData(nameof(Failures))]
        public void AFailedRecognitionSaysWhyAndTheNextOneRuns(string what, string variant, byte[] bytes, int fault,
                                                              string path, RecognitionOutcome outcome, int status)
        {
            UseVariant(variant);
            ScriptedEngine.SetFault(ScriptedEngine.EntryRecog, fault);
            PlateRecognition failed = ImageRecognition.Recognize(bytes, null, path);
            Assert.True((outcome, status) == (failed.Outcome, failed.Status), $"{what}: {failed}");
            Assert.False(string.IsNullOrWhiteSpace(failed.Error), what);
            Assert.Empty(failed.Plates.results);
            Assert.Equal(0, failed.ProcessingTime);

            if (variant != "full")
                return;
            ScriptedEngine.SetFault(ScriptedEngine.EntryRecog, ScriptedEngine.FaultNone);
            PlateRecognition next = ImageRecognition.Recognize(Image);
            Assert.Equal((RecognitionOutcome.Ok, 0, ""), (next.Outcome, next.Status, next.Error));
            Assert.Single(next.Plates.results);
        }

        public static TheoryData<RecognitionOptions> OptionSets => new()
        {
            new RecognitionOptions(),
            new RecognitionOptions { VerifyBadPlate = true },
            new RecognitionOptions { IsNight = true, FromAlpr = true, DetectAttr = true, DetectPlateColor = true },
        };

        [Theory]
        [MemberData(nameof(OptionSets))]
        public void ARecognitionGivesWhatTheClassicCallGives(RecognitionOptions options)
        {
            ScriptedEngine.Use("full", modelize: false);
            Assert.Equal(0, CSharpWrapper.Modelize(Fixtures, 1, new[] { "two_line_plate.script" }));
            byte[] bytes = TestImages.SolidBmp(40, 30, 0, 0, 0);
            JPPlateRecognitionResultList classic = CSharpWrapper.JPPlateRecognitionWithTime(
                bytes, "", options.IsNight, options.FromAlpr, options.DetectAttr, options.DetectPlateColor,
                options.VerifyBadPlate);
            string classicFlags = EngineFlags();
            PlateRecognition recognition = ImageRecognition.Recognize(bytes, options);

            Assert.Equal(RecognitionOutcome.Ok, recognition.Outcome);
            Assert.Equal(classicFlags, EngineFlags());
            JPPlateRecognitionResult a = classic.results.Single(), b = recognition.Plates.results.Single();
            Assert.Equal((a.PlateNumber, a.conf, a.processingTime, a.alignedPlateWidth, a.alignedPlateHeight),
                         (b.PlateNumber, b.conf, b.processingTime, b.alignedPlateWidth, b.alignedPlateHeight));
            Assert.Equal((a.carModelLabelId, a.carColorLabelId, a.plateColorLabelId, a.is_tilted, a.is_bad_plate),
                         (b.carModelLabelId, b.carColorLabelId, b.plateColorLabelId, b.is_tilted, b.is_bad_plate));
            Assert.Equal(a.areaPlates, b.areaPlates);
            Assert.Equal(a.areaConfidences, b.areaConfidences);
            Assert.Equal(a.rect, b.rect);
            Assert.Equal(a.characterRect, b.characterRect);
        }

        private static string EngineFlags() =>
            string.Join(" ", Enumerable.Range(ScriptedEngine.FlagFromAlpr, 5).Select(ScriptedEngine.RecogFlag));

        public static TheoryData<string, string, byte[], int, RecognitionOutcome, int, int> CarAttrCases => new()
        {
            { "a label", "full", Image, ScriptedEngine.FaultNone, RecognitionOutcome.Ok, 0, 4 },
            { "text bytes", "full", TestImages.NotAnImage, ScriptedEngine.FaultNone, RecognitionOutcome.NotAnImage, -4, -1 },
            { "no bytes", "full", Array.Empty<byte>(), ScriptedEngine.FaultNone, RecognitionOutcome.NotAnImage, -4, -1 },
            { "segmentation fault", "full", Image, ScriptedEngine.FaultSegv, RecognitionOutcome.EngineFault, -9, -1 },
            { "other exception", "full", Image, ScriptedEngine.FaultThrowOther, RecognitionOutcome.Failed, -5, -1 },
            { "no entry point", "no_car_attr", Image, ScriptedEngine.FaultNone, RecognitionOutcome.EngineUnavailable, -8, -1 },
        };

        [Theory]
        [MemberData(nameof(CarAttrCases))]
        public void TheCarAttributeSaysWhyItIsMissing(string what, string variant, byte[] bytes, int fault,
                                                      RecognitionOutcome outcome, int status, int label)
        {
            UseVariant(variant);
            ScriptedEngine.SetCarAttrResult(4);
            ScriptedEngine.SetFault(ScriptedEngine.EntryCarAttr, fault);
            CarAttrRecognition attr = ImageRecognition.DetectCarAttr(bytes);
            Assert.True((outcome, status, label) == (attr.Outcome, attr.Status, attr.Attribute.labelIndex),
                        $"{what}: {attr} label {attr.Attribute.labelIndex}");
            Assert.Equal(outcome == RecognitionOutcome.Ok, attr.Error.Length == 0);
            if (outcome == RecognitionOutcome.NotAnImage)
                Assert.Equal(0, ScriptedEngine.Calls(ScriptedEngine.EntryCarAttr));
        }

        [Fact]
        public unsafe void TheHostsOwnMistakesThrow()
        {
            UseOnePlateEngine();
            Assert.Throws<ArgumentNullException>(() => ImageRecognition.Recognize(Image, null, null!));
            fixed (byte* bytes = Image)
            {
                byte* at = bytes;
                Assert.Throws<ArgumentOutOfRangeException>(() => ImageRecognition.Recognize(at, -1));
                Assert.Throws<ArgumentOutOfRangeException>(() => ImageRecognition.DetectCarAttr(at, -1));
                Assert.Single(ImageRecognition.Recognize(at, Image.Length).Plates.results);
            }
            Assert.Equal(0, ScriptedEngine.Calls(ScriptedEngine.EntryCarAttr));
        }
    }
}
