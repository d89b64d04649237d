// The names, field order and defaults that hosts compile against.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using Xunit;

namespace Qorvax.Core.Tests
{
    public class PublicSurfaceTests
    {
        [Fact]
        public void PublicClassesStandInNoNamespace()
        {
            Type[] exported = typeof(CSharpWrapper).Assembly.GetExportedTypes();
            Assert.Equal(
                new[] { "CSharpWrapper", "DetectCarAttrResultList", "JPPlateRecognitionResult",
                        "JPPlateRecognitionResultList", "WrapperFuntions" },
                exported.Where(t => t.Namespace == null).Select(t => t.FullName).OrderBy(n => n, StringComparer.Ordinal));
            // Beyond the classic surface, only in the library's own namespace.
            Assert.Equal(new[] { "Qorvax.NativeDependencies", "Qorvax.Recognition.CarAttrRecognition",
                                 "Qorvax.Recognition.ImageRecognition", "Qorvax.Recognition.PlateRecognition",
                                 "Qorvax.Recognition.RecognitionOutcome", "Qorvax.Video.FrameRecognition", "Qorvax.Video.PassTracker",
                                 "Qorvax.Video.PixelFormat", "Qorvax.Video.RecognitionOptions",
                                 "Qorvax.Video.TrackerSettings", "Qorvax.Video.VehiclePass" },
                         exported.Where(t => t.Namespace != null).Select(t => t.FullName)
                                 .OrderBy(n => n, StringComparer.Ordinal));
        }

        [Theory]
        [InlineData(typeof(JPPlateRecognitionResult),
                    "PlateNumber conf processingTime alignedPlateWidth alignedPlateHeight carModelLabelId " +
                    "carColorLabelId plateColorLabelId is_tilted is_bad_plate areaPlates areaConfidences rect characterRect")]
        [InlineData(typeof(JPPlateRecognitionResultList), "results processingTime")]
        [InlineData(typeof(DetectCarAttrResultList), "labelIndex processingTime")]
        public void ResultFieldsComeInTheirOrder(Type type, string fields)
        {
            Assert.Equal(fields.Split(' '),
                         type.GetFields(BindingFlags.Public | BindingFlags.Instance).Select(f => f.Name));
        }

        [Fact]
        public void NewResultsHoldTheirDefaults()
        {
            var plate = new JPPlateRecognitionResult();
            Assert.Equal("", plate.PlateNumber);
            Assert.Equal(0f, plate.conf);
            Assert.Equal(0, plate.processingTime);
            Assert.Equal((1, 1), (plate.alignedPlateWidth, plate.alignedPlateHeight));
            Assert.Equal((-1, -1, -1), (plate.carModelLabelId, plate.carColorLabelId, plate.plateColorLabelId));
            Assert.False(plate.is_tilted);
            Assert.False(plate.is_bad_plate);
            Assert.Equal(new[] { "", "", "", "" }, plate.areaPlates);
            Assert.Equal(new[] { 0f, 0f, 0f, 0f }, plate.areaConfidences);
            Assert.Equal(new[] { 0, 0, 0, 0 }, plate.rect);
            Assert.Equal(new[] { "", "", "", "" }, plate.characterRect);
            Assert.NotSame(plate.areaConfidences, new JPPlateRecognitionResult().areaConfidences);

            var list = new JPPlateRecognitionResultList();
            Assert.Empty(list.results);
            Assert.Equal(0, list.processingTime);

            var attr = new DetectCarAttrResultList();
            Assert.Equal((-1, 0), (attr.labelIndex, attr.processingTime));
        }

        [Fact]
        public void FacadeOperationsHaveTheirSignatures()
        {
            string[] expected =
            {
                "Boolean Initialize(Boolean)",
                "Boolean Initialize(Boolean, System.String)",
                "Int32 Modelize(System.String, Int32, System.String[])",
                "JPPlateRecognitionResultList JPPlateRecognition(Byte[], System.String, Boolean, Boolean, Boolean)",
                "JPPlateRecognitionResultList JPPlateRecognitionWithTime(Byte[], System.String, Boolean, Boolean, Boolean, Boolean, Boolean)",
                "JPPlateRecognitionResultList DebugJPPlateRecognition(Byte[], System.String, Boolean, Boolean)",
                "DetectCarAttrResultList DetectCarAttr(Byte[])",
                "Void SetDownProvConf(System.Collections.Generic.List`1[System.Int32])",
                "System.String get_PackagedModelDir()",
                "System.String[] get_PackagedModelNames()",
            };
            Assert.Equal(expected.OrderBy(s => s, StringComparer.Ordinal),
                         StaticMethods(typeof(CSharpWrapper)).OrderBy(s => s, StringComparer.Ordinal));
            Assert.Equal(new[] { "Void WrapperStringCopy(IntPtr, System.String)",
                                 "Void WrapperStringCopy(System.String ByRef, IntPtr)" },
                         StaticMethods(typeof(WrapperFuntions)).OrderBy(s => s, StringComparer.Ordinal));

            FieldInfo cuda = typeof(CSharpWrapper).GetField("IsCudaInstated", BindingFlags.Public | BindingFlags.Static);
            Assert.NotNull(cuda);
            Assert.Equal(typeof(bool), cuda.FieldType);
            Assert.NotNull(typeof(CSharpWrapper).GetConstructor(Type.EmptyTypes));
            Assert.NotNull(typeof(WrapperFuntions).GetConstructor(Type.EmptyTypes));
        }

        private static IEnumerable<string> StaticMethods(Type type) =>
            type.GetMethods(BindingFlags.Public | BindingFlags.Static | BindingFlags.DeclaredOnly)
                .Select(m => m.ToString());
    }
}
