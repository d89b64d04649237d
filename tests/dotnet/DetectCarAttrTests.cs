// DetectCarAttr: the engine's label, -1 for none, and the failures that reach the host.
using System;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class DetectCarAttrTests
    {
        private static readonly byte[] Image = TestImages.SolidBmp(4, 3, 1, 2, 3);

        [Theory]
        [InlineData(4, ScriptedEngine.FaultNone, 4)]
        [InlineData(0, ScriptedEngine.FaultNone, 0)]
        [InlineData(-3, ScriptedEngine.FaultNone, -1)]
        [InlineData(4, ScriptedEngine.FaultThrowStd, 0)] // a standard exception is contained as label 0
        [InlineData(4, ScriptedEngine.FaultSegv, -1)]    // a contained hardware fault gives no label
        public void TheLabelIsTheEngineResultOrMinusOne(int engineResult, int fault, int expected)
        {
            ScriptedEngine.Use();
            ScriptedEngine.SetCarAttrResult(engineResult);
            ScriptedEngine.SetFault(ScriptedEngine.EntryCarAttr, fault);
            DetectCarAttrResultList result = CSharpWrapper.DetectCarAttr(Image);
            Assert.Equal(expected, result.labelIndex);
            Assert.True(result.processingTime >= 0);
            Assert.Equal(1, ScriptedEngine.Calls(ScriptedEngine.EntryCarAttr));
            Assert.Equal((3, 4), (ScriptedEngine.ImageRows(), ScriptedEngine.ImageCols()));
        }

        [Fact]
        public void UndecodableBytesReachTheEngineAsAnEmptyImageAndNoArrayAsBlack()
        {
            ScriptedEngine.Use();
            ScriptedEngine.SetCarAttrResult(2);
            Assert.Equal(2, CSharpWrapper.DetectCarAttr(TestImages.NotAnImage).labelIndex);
            Assert.Equal((0, 0), (ScriptedEngine.ImageRows(), ScriptedEngine.ImageCols()));

            CSharpWrapper.DetectCarAttr(null);
            Assert.Equal((50, 50, 0.0), (ScriptedEngine.ImageRows(), ScriptedEngine.ImageCols(), ScriptedEngine.ImageSum()));
        }

        [Fact]
        public void FailuresTheCoreDoesNotContainReachTheHost()
        {
            ScriptedEngine.Use();
            Assert.Throws<ArgumentException>(() => CSharpWrapper.DetectCarAttr(Array.Empty<byte>()));
            Assert.Equal(0, ScriptedEngine.Calls(ScriptedEngine.EntryCarAttr));

            ScriptedEngine.SetFault(ScriptedEngine.EntryCarAttr, ScriptedEngine.FaultThrowOther);
            Assert.Throws<InvalidOperationException>(() => CSharpWrapper.DetectCarAttr(Image));
        }

        [Fact]
        public void WithoutTheEntryPointThereIsNoLabel()
        {
            ScriptedEngine.Use("no_car_attr", modelize: false);
            Assert.Equal(201, CSharpWrapper.Modelize("models", 0, Array.Empty<string>()));
            DetectCarAttrResultList result = CSharpWrapper.DetectCarAttr(Image);
            Assert.Equal((-1, 0), (result.labelIndex, result.processingTime));
        }
    }
}
