// The three recognition calls: which flags reach the engine and plate assembly, what image and path the
// engine receives, and that no failure ever reaches the host as an exception.
using System;
using System.Linq;
using System.Text;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class RecognitionTests
    {
        private static readonly byte[] Image = TestImages.SolidBmp(4, 3, 10, 20, 30);

        public enum Call { Plain, WithTime, Debug }

        private static JPPlateRecognitionResultList Recognise(Call call, byte[] bytes, string path, bool isNight,
                                                              bool fromAlpr, bool detectAttr, bool detectPlateColor,
                                                              bool verifyBadPlate) => call switch
        {
            Call.Plain => CSharpWrapper.JPPlateRecognition(bytes, path, detectAttr, detectPlateColor, verifyBadPlate),
            Call.WithTime => CSharpWrapper.JPPlateRecognitionWithTime(bytes, path, isNight, fromAlpr, detectAttr,
                                                                      detectPlateColor, verifyBadPlate),
            _ => CSharpWrapper.DebugJPPlateRecognition(bytes, path, detectAttr, detectPlateColor),
        };

        // Arguments are (isNight, fromALPR, detectAttr, detectPlateColor, verifyBadPlate); a call ignores those
        // it does not take. Expected: the engine's fromALPR, detectAttr, detectPlateColor, verifyBadPlate, isDebug.
        [Theory]
        [InlineData(Call.Plain, true, true, true, false, true, "0 1 0 1 0")]
        [InlineData(Call.Plain, false, false, false, true, false, "0 0 1 0 0")]
        [InlineData(Call.WithTime, true, true, true, true, true, "1 1 1 1 0")]
        [InlineData(Call.WithTime, false, true, false, false, false, "1 0 0 0 0")]
        [InlineData(Call.WithTime, false, false, false, false, true, "0 0 0 1 0")]
        [InlineData(Call.Debug, true, true, true, false, true, "0 1 0 0 1")]
        [InlineData(Call.Debug, false, false, false, true, false, "0 0 1 0 1")]
        public void EachCallPassesItsFlagsToTheEngine(Call call, bool isNight, bool fromAlpr, bool detectAttr,
                                                      bool detectPlateColor, bool verifyBadPlate, string expected)
        {
            ScriptedEngine.Use();
            Recognise(call, Image, "", isNight, fromAlpr, detectAttr, detectPlateColor, verifyBadPlate);
            Assert.Equal(1, ScriptedEngine.Calls(ScriptedEngine.EntryRecog));
            string received = string.Join(" ", Enumerable.Range(ScriptedEngine.FlagFromAlpr, 5).Select(ScriptedEngine.RecogFlag));
            Assert.Equal(expected, received);
        }

        // One region candidate of 0.69 on a 200x100 plate, bad-plate check failed: the night rule lowers the
        // region, the bad-plate rule needs verifyBadPlate.
        private static void ScriptWeakRegionBadPlate()
        {
            ScriptedEngine.SetPlateCount(1);
            ScriptedEngine.SetHeader(0, 0, 0, 200, 100, 200, 100);
            ScriptedEngine.SetAttrs(0, 0, 0, 0, 0, 0);
            ScriptedEngine.SetCandidate(0, 0, 12, 0.69f, 10, 10, 40, 40);
        }

        [Fact]
        public void NightReachesPlateAssemblyAndVerificationReachesTheBadPlateRule()
        {
            ScriptedEngine.Use();
            ScriptWeakRegionBadPlate();
            JPPlateRecognitionResult day = CSharpWrapper.JPPlateRecognitionWithTime(Image, "", false, false, false, false, false).results.Single();
            JPPlateRecognitionResult night = CSharpWrapper.JPPlateRecognitionWithTime(Image, "", true, false, false, false, false).results.Single();
            JPPlateRecognitionResult plain = CSharpWrapper.JPPlateRecognition(Image, "", false, false, false).results.Single();
            JPPlateRecognitionResult debug = CSharpWrapper.DebugJPPlateRecognition(Image, "", false, false).results.Single();

            Assert.True(night.areaConfidences[0] < day.areaConfidences[0]);
            Assert.Equal(day.areaConfidences, plain.areaConfidences);
            Assert.Equal(day.areaConfidences, debug.areaConfidences);
            Assert.False(day.is_bad_plate || plain.is_bad_plate || debug.is_bad_plate);

            Assert.True(CSharpWrapper.JPPlateRecognition(Image, "", false, false, true).results.Single().is_bad_plate);
            Assert.True(CSharpWrapper.JPPlateRecognitionWithTime(Image, "", false, false, false, false, true).results.Single().is_bad_plate);
        }

        public static TheoryData<string, byte[], int, int, double> Images => new()
        {
            { "bmp", Image, 3, 4, 4 * 3 * 60.0 },
            { "no array", null, 50, 50, 0.0 },
        };

        [Theory]
        [MemberData(nameof(Images))]
        public void TheEngineReceivesTheDecodedColourImage(string what, byte[] bytes, int rows, int cols, double sum)
        {
            ScriptedEngine.Use();
            CSharpWrapper.JPPlateRecognition(bytes, "", false, false, false);
            Assert.True(ScriptedEngine.Calls(ScriptedEngine.EntryRecog) == 1, what);
            Assert.Equal((rows, cols, ScriptedEngine.Cv8UC3, sum),
                         (ScriptedEngine.ImageRows(), ScriptedEngine.ImageCols(), ScriptedEngine.ImageType(),
                          ScriptedEngine.ImageSum()));
        }

        public static TheoryData<string, byte[], string> CallsThatNeverReachTheEngine => new()
        {
            { "text bytes", TestImages.NotAnImage, "" },
            { "zero-length array", Array.Empty<byte>(), "" },
            { "null path", Image, null },
            { "path of 256 bytes", Image, new string('p', 256) },
        };

        [Theory]
        [MemberData(nameof(CallsThatNeverReachTheEngine))]
        public void InputThatCannotBeHandedOverGivesAnEmptyListWithoutThrowing(string what, byte[] bytes, string path)
        {
            ScriptedEngine.Use();
            ScriptedEngine.SetPlateCount(1);
            foreach (Call call in Enum.GetValues<Call>())
            {
                JPPlateRecognitionResultList list = Recognise(call, bytes, path, false, false, false, false, false);
                Assert.Empty(list.results);
                Assert.Equal(0, list.processingTime);
            }
            Assert.True(ScriptedEngine.Calls(ScriptedEngine.EntryRecog) == 0, what);
        }

        [Theory]
        [InlineData("東京都品川区大井町駅")] // 10 characters, 30 bytes
        [InlineData("")]
        [InlineData("/tmp/plates/out.jpg")]
        public void ThePathReachesTheEngineAsItsUtf8BytesAndANul(string path)
        {
            ScriptedEngine.Use();
            CSharpWrapper.JPPlateRecognition(Image, path, false, false, false);
            byte[] expected = Encoding.UTF8.GetBytes(path + "\0");
            Assert.Equal(expected.Length - 1, ScriptedEngine.RecogPathLength());
            Assert.Equal(expected, ScriptedEngine.RecogPathBytesWithNul());
        }

        [Fact]
        public void APathOf255BytesIsHandedOverWhole()
        {
            ScriptedEngine.Use();
            string path = new string('日', 85);
            CSharpWrapper.JPPlateRecognition(Image, path, false, false, false);
            Assert.Equal(255, ScriptedEngine.RecogPathLength());
        }

        [Theory]
        [InlineData(ScriptedEngine.FaultThrowStd)]
        [InlineData(ScriptedEngine.FaultThrowOther)]
        [InlineData(ScriptedEngine.FaultSegv)]
        public void AnEngineFaultGivesAnEmptyListAndLeavesTheProcessUsable(int fault)
        {
            ScriptedEngine.Use();
            ScriptWeakRegionBadPlate();
            ScriptedEngine.SetFault(ScriptedEngine.EntryRecog, fault);
            JPPlateRecognitionResultList failed = CSharpWrapper.JPPlateRecognition(Image, "", false, false, false);
            Assert.Empty(failed.results);
            Assert.Equal(0, failed.processingTime);

            ScriptedEngine.SetFault(ScriptedEngine.EntryRecog, ScriptedEngine.FaultNone);
            Assert.Single(CSharpWrapper.JPPlateRecognition(Image, "", false, false, false).results);
        }

        [Theory]
        [InlineData(3, 3)]
        [InlineData(7, 5)]
        [InlineData(0, 0)]
        public void PlatesComeInSlotOrderUpToFive(int count, int expected)
        {
            ScriptedEngine.Use();
            ScriptedEngine.SetPlateCount(count);
            for (int slot = 0; slot < 5; slot++)
            {
                ScriptedEngine.SetHeader(slot, slot, 0, 200, 100, 200, 100);
                ScriptedEngine.SetCandidate(slot, 0, 20 + slot, 0.9f, 10, 10, 40, 40);
            }
            JPPlateRecognitionResultList list = CSharpWrapper.JPPlateRecognition(Image, "", false, false, false);
            Assert.Equal(Enumerable.Range(20, expected).Select(l => l.ToString()), list.results.Select(r => r.areaPlates[0]));
            Assert.Equal(Enumerable.Range(0, expected), list.results.Select(r => r.rect[0]));
        }
    }
}
