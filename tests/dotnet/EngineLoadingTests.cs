// Initialize and Modelize through the real dlopen path of the core, into the scripted engine builds.
using System;
using System.Text;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class EngineLoadingTests
    {
        [Theory]
        [InlineData(true, "no_update", false)] // no GPU build there
        [InlineData(false, "no_update", false)] // the CPU build lacks update
        [InlineData(false, "full", true)]
        [InlineData(true, "full", true)]
        public void InitializeRecordsTheChoiceWhateverItReturns(bool cuda, string variant, bool loads)
        {
            CSharpWrapper.IsCudaInstated = !cuda;
            Assert.Equal(loads, CSharpWrapper.Initialize(cuda, ScriptedEngine.Root(variant)));
            Assert.Equal(cuda, CSharpWrapper.IsCudaInstated);
        }

        [Fact]
        public void InitializeWithoutAnEngineBesideTheCoreReturnsFalse()
        {
            // The test output folder holds the core but no fastdeploy_cpu/.
            Assert.False(CSharpWrapper.Initialize(false));
            Assert.Throws<ArgumentNullException>(() => CSharpWrapper.Initialize(false, null));
        }

        [Fact]
        public void ModelizeHandsTheNamesToUpdateThenWarmsUpOnce()
        {
            ScriptedEngine.Use("full", modelize: false);
            string dir = "/モデル/models";
            int rc = CSharpWrapper.Modelize(dir, 2, new[] { "det.onnx", "rec.onnx", "not passed" });

            Assert.Equal(0, rc);
            Assert.Equal(1, ScriptedEngine.Calls(ScriptedEngine.EntryUpdate));
            Assert.Equal("", ScriptedEngine.UpdateText(0));
            Assert.Equal(dir, ScriptedEngine.UpdateText(1));
            Assert.Equal(2, ScriptedEngine.UpdateNumModels());
            Assert.Equal(new[] { "det.onnx", "rec.onnx" },
                         new[] { ScriptedEngine.UpdateModelName(0), ScriptedEngine.UpdateModelName(1) });
            Assert.Equal(0, ScriptedEngine.UpdateFlag());

            // The warm-up: one recognition on a 50x50 black image, empty path, every flag off.
            Assert.Equal(1, ScriptedEngine.Calls(ScriptedEngine.EntryRecog));
            Assert.Equal((50, 50, ScriptedEngine.Cv8UC3, 0.0),
                         (ScriptedEngine.ImageRows(), ScriptedEngine.ImageCols(), ScriptedEngine.ImageType(),
                          ScriptedEngine.ImageSum()));
            Assert.Equal(0, ScriptedEngine.RecogPathLength());
            for (int flag = ScriptedEngine.FlagFromAlpr; flag <= ScriptedEngine.FlagIsDebug; flag++)
                Assert.Equal(0, ScriptedEngine.RecogFlag(flag));
        }

        [Theory]
        [InlineData("full", 0, 0, 1)]
        [InlineData("full", 7, 7, 0)]
        [InlineData("no_recog", 0, 200, 0)]
        [InlineData("no_car_attr", 0, 201, 0)]
        public void ModelizeReturnsTheStatusAndWarmsUpOnlyOnSuccess(string variant, int updateResult, int expected,
                                                                     int warmUps)
        {
            ScriptedEngine.Use(variant, modelize: false);
            ScriptedEngine.SetUpdateResult(updateResult);
            Assert.Equal(expected, CSharpWrapper.Modelize("models", 1, new[] { "a.onnx" }));
            Assert.Equal(warmUps, ScriptedEngine.Calls(ScriptedEngine.EntryRecog));
        }

        public static TheoryData<string, int, string[], Type> RefusedModelizeCalls => new()
        {
            { "models", -1, new[] { "a" }, typeof(ArgumentOutOfRangeException) },
            { "models", 2, new[] { "a" }, typeof(ArgumentOutOfRangeException) },
            { "models", 2, new[] { "a", null }, typeof(ArgumentNullException) },
            { "models", 0, null, typeof(ArgumentNullException) },
            { null, 1, new[] { "a" }, typeof(ArgumentNullException) },
            { new string('d', 256), 1, new[] { "a" }, typeof(ArgumentException) },
            { new string('日', 86), 1, new[] { "a" }, typeof(ArgumentException) }, // 86 characters, 258 bytes
            { "models", 1, new[] { new string('n', 128) }, typeof(ArgumentException) },
        };

        [Theory]
        [MemberData(nameof(RefusedModelizeCalls))]
        public void ModelizeRefusesBadArgumentsBeforeTheEngineIsCalled(string dir, int count, string[] names,
                                                                        Type exception)
        {
            ScriptedEngine.Use("full", modelize: false);
            Exception thrown = Assert.ThrowsAny<ArgumentException>(() => CSharpWrapper.Modelize(dir, count, names));
            Assert.IsType(exception, thrown);
            Assert.Equal(0, ScriptedEngine.Calls(ScriptedEngine.EntryUpdate));
        }

        [Fact]
        public void ModelizeAcceptsTextsThatJustFitAndIgnoresNamesBeyondTheCount()
        {
            ScriptedEngine.Use("full", modelize: false);
            string dir = new string('日', 85); // 255 bytes
            string name = new string('n', 127);
            Assert.Equal(0, CSharpWrapper.Modelize(dir, 1, new[] { name, null }));
            Assert.Equal(dir, ScriptedEngine.UpdateText(1));
            Assert.Equal(255, Encoding.UTF8.GetByteCount(dir));
            Assert.Equal(name, ScriptedEngine.UpdateModelName(0));
            Assert.Equal(1, ScriptedEngine.UpdateNumModels());
        }
    }
}
