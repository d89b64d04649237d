// One whole recognition through the managed facade, field by field against what the native `qorvax` tool
// prints for the same engine output: the two languages must agree to the last bit.
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Text.Json;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class WholeRecognitionTests
    {
        private static readonly string Fixtures = Path.Combine(AppContext.BaseDirectory, "fixtures");
        private const string Script = "two_line_plate.script";

        [Theory]
        [InlineData(false)]
        [InlineData(true)]
        public void EveryFieldEqualsTheNativeToolsOutput(bool verifyBadPlate)
        {
            string image = Path.Combine(Path.GetTempPath(), $"qorvax-whole-{Environment.ProcessId}.bmp");
            File.WriteAllBytes(image, TestImages.SolidBmp(40, 30, 0, 0, 0));
            try
            {
                ScriptedEngine.Use("full", modelize: false);
                Assert.Equal(0, CSharpWrapper.Modelize(Fixtures, 1, new[] { Script }));
                JPPlateRecognitionResult plate = CSharpWrapper.JPPlateRecognition(File.ReadAllBytes(image), "", false, false,
                                                                                  verifyBadPlate).results.Single();
                JsonElement native = RunTool(image, verifyBadPlate).GetProperty("results").EnumerateArray().Single();

                // What the script states outright.
                Assert.Equal("1750031234", plate.PlateNumber);
                Assert.Equal(new[] { "17", "500", "3", "1234" }, plate.areaPlates);
                Assert.Equal(new[] { "10,8,40,36", "100,8,16,32|120,8,16,32|140,8,16,32|", "12,58,30,30",
                                     "60,48,24,46|92,48,24,46|124,48,24,46|156,48,24,46|" }, plate.characterRect);
                Assert.Equal(new[] { 10, 20, 180, 90 }, plate.rect);
                Assert.Equal((200, 100, 3, 5, 2, true, verifyBadPlate),
                             (plate.alignedPlateWidth, plate.alignedPlateHeight, plate.carModelLabelId,
                              plate.carColorLabelId, plate.plateColorLabelId, plate.is_tilted, plate.is_bad_plate));

                // Everything, calibrated confidences included, exactly as the native side computed it.
                Assert.Equal(native.GetProperty("PlateNumber").GetString(), plate.PlateNumber);
                Assert.Equal(native.GetProperty("conf").GetSingle(), plate.conf);
                Assert.Equal(native.GetProperty("processingTime").GetInt32(), plate.processingTime);
                Assert.Equal(native.GetProperty("alignedPlateWidth").GetInt32(), plate.alignedPlateWidth);
                Assert.Equal(native.GetProperty("alignedPlateHeight").GetInt32(), plate.alignedPlateHeight);
                Assert.Equal(native.GetProperty("carModelLabelId").GetInt32(), plate.carModelLabelId);
                Assert.Equal(native.GetProperty("carColorLabelId").GetInt32(), plate.carColorLabelId);
                Assert.Equal(native.GetProperty("plateColorLabelId").GetInt32(), plate.plateColorLabelId);
                Assert.Equal(native.GetProperty("is_tilted").GetBoolean(), plate.is_tilted);
                Assert.Equal(native.GetProperty("is_bad_plate").GetBoolean(), plate.is_bad_plate);
                Assert.Equal(Strings(native, "areaPlates"), plate.areaPlates);
                Assert.Equal(native.GetProperty("areaConfidences").EnumerateArray().Select(e => e.GetSingle()),
                             plate.areaConfidences);
                Assert.Equal(native.GetProperty("rect").EnumerateArray().Select(e => e.GetInt32()), plate.rect);
                Assert.Equal(Strings(native, "characterRect"), plate.characterRect);
            }
            finally
            {
                File.Delete(image);
            }
        }

        private static string[] Strings(JsonElement element, string name) =>
            element.GetProperty(name).EnumerateArray().Select(e => e.GetString()).ToArray();

        private static JsonElement RunTool(string image, bool verifyBadPlate)
        {
            var start = new ProcessStartInfo(Path.Combine(ScriptedEngine.BuildDir, "bin", "qorvax"))
            {
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            foreach (string arg in new[]
                     {
                         "recognize", "--engine-root", ScriptedEngine.Root("full"), "--model-dir", Fixtures,
                         "--model", Script, "--labels", Path.Combine(ScriptedEngine.SourceDir, "cpu_engine", "models"),
                         "--format", "json",
                     })
                start.ArgumentList.Add(arg);
            if (verifyBadPlate)
                start.ArgumentList.Add("--verify-bad-plate");
            start.ArgumentList.Add(image);

            using Process tool = Process.Start(start);
            string output = tool.StandardOutput.ReadToEnd();
            string errors = tool.StandardError.ReadToEnd();
            tool.WaitForExit();
            Assert.True(tool.ExitCode == 0, $"qorvax exited with {tool.ExitCode}: {errors}");
            return JsonDocument.Parse(output).RootElement.Clone();
        }
    }
}
