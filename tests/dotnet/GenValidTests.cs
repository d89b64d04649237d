// gen and valid as a host calls them on a result: the values go to the core's own arithmetic and back.
using System;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class GenValidTests
    {
        private const float Tolerance = 1e-5f;

        private static JPPlateRecognitionResult Plate(string region, string classNumber, string kana, string serial,
                                                      float c0, float c1, float c2, float c3, bool tilted = false)
        {
            var plate = new JPPlateRecognitionResult { is_tilted = tilted };
            plate.areaPlates = new[] { region, classNumber, kana, serial };
            plate.areaConfidences = new[] { c0, c1, c2, c3 };
            return plate;
        }

        internal static void AssertConfidences(float[] expected, float[] actual)
        {
            Assert.Equal(expected.Length, actual.Length);
            for (int k = 0; k < expected.Length; k++)
                Assert.True(Math.Abs(expected[k] - actual[k]) <= Tolerance, $"area {k}: expected {expected[k]}, got {actual[k]}");
        }

        public static TheoryData<JPPlateRecognitionResult, string, float, float[]> GenCases => new()
        {
            // Every area confident: the second pass changes nothing.
            { Plate("12", "500", "3", "1234", 0.9f, 0.95f, 0.9f, 0.95f), "1250031234", 0.925f, new[] { 0.9f, 0.95f, 0.9f, 0.95f } },
            // Tilt costs every area 0.015.
            { Plate("12", "500", "3", "1234", 0.9f, 0.95f, 0.9f, 0.95f, tilted: true), "1250031234", 0.91f,
              new[] { 0.885f, 0.935f, 0.885f, 0.935f } },
            // A serial number between 0.5 and 0.66 loses 0.5.
            { Plate("12", "500", "3", "1234", 0.78f, 0.78f, 0.78f, 0.6f), "1250031234", 0.61f, new[] { 0.78f, 0.78f, 0.78f, 0.1f } },
            // A missing kana stands as a space and is floored at 0.05.
            { Plate("12", "500", "", "1234", 0.78f, 0.78f, 0f, 0.78f), "12500 1234", 0.5975f, new[] { 0.78f, 0.78f, 0.05f, 0.78f } },
            { Plate("", "", "", "", 0f, 0f, 0f, 0f), "    ", 0.05f, new[] { 0.05f, 0.05f, 0.05f, 0.05f } },
            // Texts travel as UTF-8 both ways.
            { Plate("品川", "500", "さ", "1234", 0.9f, 0.95f, 0.9f, 0.95f), "品川500さ1234", 0.925f, new[] { 0.9f, 0.95f, 0.9f, 0.95f } },
        };

        [Theory]
        [MemberData(nameof(GenCases))]
        public void GenJoinsTheTextAndAveragesTheConfidences(JPPlateRecognitionResult plate, string plateNumber,
                                                             float conf, float[] confidences)
        {
            plate.gen();
            Assert.Equal(plateNumber, plate.PlateNumber);
            Assert.Equal(conf, plate.conf, Tolerance);
            AssertConfidences(confidences, plate.areaConfidences);
        }

        [Fact]
        public void GenSecondPassEndsJustBelowPointEightInSinglePrecision()
        {
            JPPlateRecognitionResult plate = Plate("12", "500", "3", "1234", 0.9f, 0.6f, 0.9f, 0.9f);
            plate.gen();
            AssertConfidences(new[] { 0.9f, 0.5f, 0.9f, 0.9f }, plate.areaConfidences);
            Assert.True(plate.conf < 0.8f && plate.conf > 0.7999f, $"conf {plate.conf:R}");
        }

        [Fact]
        public void GenAppliesItsRulesAgainToTheCurrentValues()
        {
            JPPlateRecognitionResult plate = Plate("12", "500", "3", "1234", 0.9f, 0.95f, 0.9f, 0.95f, tilted: true);
            plate.gen();
            plate.gen();
            AssertConfidences(new[] { 0.87f, 0.92f, 0.87f, 0.92f }, plate.areaConfidences);
            Assert.Equal(0.895f, plate.conf, Tolerance);
        }

        [Fact]
        public void ValidLowersEveryAreaWhenOneIsBelowPointOne()
        {
            JPPlateRecognitionResult weak = Plate("12", "500", "3", "1234", 0.9f, 0.05f, 0.9f, 0.9f);
            weak.PlateNumber = "kept";
            weak.valid();
            AssertConfidences(new[] { 0.3f, 0.05f, 0.3f, 0.3f }, weak.areaConfidences);
            Assert.Equal(0.2375f, weak.conf, Tolerance);
            Assert.Equal("kept", weak.PlateNumber);

            JPPlateRecognitionResult atThreshold = Plate("12", "500", "3", "1234", 0.9f, 0.1f, 0.9f, 0.9f);
            atThreshold.conf = 0.7f;
            atThreshold.valid();
            Assert.Equal(new[] { 0.9f, 0.1f, 0.9f, 0.9f }, atThreshold.areaConfidences);
            Assert.Equal(0.7f, atThreshold.conf);
        }

        [Fact]
        public void ArraysReplacedByTheHostWithOtherLengthsAreRefused()
        {
            var shortTexts = new JPPlateRecognitionResult { areaPlates = new[] { "1", "2" } };
            Assert.Throws<InvalidOperationException>(() => shortTexts.gen());
            var noConfidences = new JPPlateRecognitionResult { areaConfidences = null };
            Assert.Throws<InvalidOperationException>(() => noConfidences.valid());
        }
    }
}
