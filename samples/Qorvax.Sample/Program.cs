// Recognises the plates in one image file with the CPU engine and the default models of the package.
// Usage: Qorvax.Sample <image file> [--expect-plate]
using System;
using System.IO;

if (args.Length < 1)
{
    Console.Error.WriteLine("usage: Qorvax.Sample <image file> [--expect-plate]");
    return 2;
}

bool loaded = CSharpWrapper.Initialize(false);
Console.WriteLine($"Initialize: {loaded}");
if (!loaded)
    return 3;

string[] models = CSharpWrapper.PackagedModelNames;
int rc = CSharpWrapper.Modelize(CSharpWrapper.PackagedModelDir ?? "", models.Length, models);
Console.WriteLine($"Modelize: {rc} ({models.Length} models from {CSharpWrapper.PackagedModelDir})");
if (rc != 0)
    return 4;

JPPlateRecognitionResultList list = CSharpWrapper.JPPlateRecognition(File.ReadAllBytes(args[0]), "", true, true, false);
Console.WriteLine($"plates: {list.results.Count}, engine ms: {list.processingTime}");
foreach (JPPlateRecognitionResult plate in list.results)
{
    Console.WriteLine($"plate \"{plate.PlateNumber}\" conf {plate.conf:0.000}" +
                      $" areas [{string.Join(", ", plate.areaPlates)}]" +
                      $" confidences [{string.Join(", ", Array.ConvertAll(plate.areaConfidences, c => c.ToString("0.000")))}]" +
                      $" rect [{string.Join(",", plate.rect)}] plate colour {plate.plateColorLabelId}");
}
return args.Length > 1 && args[1] == "--expect-plate" && list.results.Count == 0 ? 1 : 0;
