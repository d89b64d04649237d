// SetDownProvConf: the list lowers the confidence of a chosen region for the recognitions that follow.
using System;
using System.Collections.Generic;
using System.Linq;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class DownProvConfTests
    {
        private static readonly byte[] Image = TestImages.SolidBmp(4, 3, 0, 0, 0);

        // One plate whose only region candidate is class 12 at 0.8: lowered only when 12 is on the list.
        private static float RegionConfidence()
        {
            ScriptedEngine.SetPlateCount(1);
            ScriptedEngine.SetHeader(0, 0, 0, 200, 100, 200, 100);
            ScriptedEngine.SetCandidate(0, 0, 12, 0.8f, 10, 10, 40, 40);
            return CSharpWrapper.JPPlateRecognition(Image, "", false, false, false).results.Single().areaConfidences[0];
        }

        [Fact]
        public void ListedRegionsAreLoweredAndEntriesAreCutToSixteenBits()
        {
            ScriptedEngine.Use();
            float unlisted = RegionConfidence();

            var cases = new (int[] ids, bool lowered)[]
            {
                (new[] { 12, -3 }, true),
                (new[] { 13 }, false),
                (new[] { 65536 + 12 }, true),
                (new[] { -65536 + 12 }, true),
                (Array.Empty<int>(), false),
            };
            foreach ((int[] ids, bool lowered) in cases)
            {
                CSharpWrapper.SetDownProvConf(new List<int>(ids));
                float conf = RegionConfidence();
                Assert.True(lowered ? conf < unlisted : conf == unlisted, $"list [{string.Join(",", ids)}]: {conf} vs {unlisted}");
            }
        }

        [Fact]
        public void ARefusedListLeavesThePreviousOneInPlace()
        {
            ScriptedEngine.Use();
            float unlisted = RegionConfidence();
            CSharpWrapper.SetDownProvConf(new List<int> { 12 });
            float lowered = RegionConfidence();

            Assert.Throws<ArgumentOutOfRangeException>(() => CSharpWrapper.SetDownProvConf(Enumerable.Repeat(13, 32768).ToList()));
            Assert.Throws<ArgumentNullException>(() => CSharpWrapper.SetDownProvConf(null));
            Assert.Equal(lowered, RegionConfidence());

            CSharpWrapper.SetDownProvConf(Enumerable.Repeat(13, 32767).ToList());
            Assert.Equal(unlisted, RegionConfidence());
        }
    }
}
