// The facade that .NET hosts call: engine choice, model loading, recognition and car attributes.
using System;
using System.Collections.Generic;
using Qorvax.Interop;

/// <summary>
/// Entry points of the recognition library. Call <see cref="Initialize(bool)"/>, then <see cref="Modelize"/>,
/// then any number of recognition and <see cref="DetectCarAttr"/> calls; <see cref="SetDownProvConf"/> may come
/// at any time and applies to recognitions that start afterwards.
/// </summary>
public class CSharpWrapper
{
    /// <summary>The engine build the host last asked for (true: GPU); set by <see cref="Initialize(bool)"/>.</summary>
    public static bool IsCudaInstated = false;

    /// <summary>Does nothing: every operation is static.</summary>
    public CSharpWrapper()
    {
    }

    /// <summary>
    /// Loads the GPU (<paramref name="isCudaInstated"/> true) or CPU build of the engine from beside the core
    /// library (fastdeploy_gpu/ or fastdeploy_cpu/).
    /// </summary>
    /// <returns>true when the engine library is loaded and usable for <see cref="Modelize"/>.</returns>
    public static bool Initialize(bool isCudaInstated)
    {
        IsCudaInstated = isCudaInstated;
        return CheckedNative.Initialize(isCudaInstated, null);
    }

    /// <summary>
    /// As <see cref="Initialize(bool)"/>, but loads the engine from <paramref name="engineRoot"/>, the folder that
    /// holds fastdeploy_cpu/ and fastdeploy_gpu/, instead of the core library's own folder.
    /// </summary>
    /// <exception cref="ArgumentNullException"><paramref name="engineRoot"/> is null.</exception>
    public static bool Initialize(bool isCudaInstated, string engineRoot)
    {
        IsCudaInstated = isCudaInstated;
        ArgumentNullException.ThrowIfNull(engineRoot);
        return CheckedNative.Initialize(isCudaInstated, engineRoot);
    }

    /// <summary>
    /// Loads the first <paramref name="numOfModels"/> models of <paramref name="modelNames"/> from
    /// <paramref name="modelDirPath"/>; on success runs one warm-up recognition on a 50 by 50 black image.
    /// </summary>
    /// <returns>0 on success; 200 or 201 when the engine lacks its recognition or car-attribute entry point;
    /// any other value is the engine's own failure code (non-zero also before a successful Initialize).</returns>
    /// <exception cref="ArgumentNullException">The directory, the array or one of the used names is null.</exception>
    /// <exception cref="ArgumentOutOfRangeException"><paramref name="numOfModels"/> is negative or larger than the
    /// array.</exception>
    /// <exception cref="ArgumentException">The directory is longer than 255 bytes or a name longer than 127 bytes
    /// in UTF-8.</exception>
    public static int Modelize(string modelDirPath, int numOfModels, string[] modelNames)
    {
        ArgumentNullException.ThrowIfNull(modelDirPath);
        ArgumentNullException.ThrowIfNull(modelNames);
        if (numOfModels < 0 || numOfModels > modelNames.Length)
            throw new ArgumentOutOfRangeException(nameof(numOfModels), numOfModels,
                                                  $"must be between 0 and the {modelNames.Length} names given");
        for (int i = 0; i < numOfModels; i++)
        {
            if (modelNames[i] == null)
                throw new ArgumentNullException(nameof(modelNames), $"modelNames[{i}] is null");
        }
        return CheckedNative.Modelize(modelDirPath, modelNames.AsSpan(0, numOfModels));
    }

    /// <summary>Recognises the plates in one encoded image (any format OpenCV decodes). Never throws: a failure
    /// gives the list as far as it was built, usually empty.</summary>
    /// <param name="byteArray">The image file's bytes; null runs on a 50 by 50 black image.</param>
    /// <param name="savedPlateImgPath">Handed to the engine unchanged; may be empty.</param>
    /// <param name="detectAttr">Ask the engine for car attributes.</param>
    /// <param name="detectPlateColor">Ask the engine for the plate colour.</param>
    /// <param name="verifyBadPlate">Ask for the bad-plate check and its penalties.</param>
    public static unsafe JPPlateRecognitionResultList JPPlateRecognition(byte[]? byteArray, string savedPlateImgPath,
                                                                        bool detectAttr, bool detectPlateColor,
                                                                        bool verifyBadPlate)
    {
        return CheckedNative.Recognize(byteArray, (byte* bytes, long length, out QvxResultsHandle results) =>
            NativeMethods.qvx_jp_plate_recognition(bytes, length, savedPlateImgPath, Flag(detectAttr),
                                                   Flag(detectPlateColor), Flag(verifyBadPlate), out results));
    }

    /// <summary>As <see cref="JPPlateRecognition"/>, with the night and ALPR flags as well.</summary>
    /// <param name="byteArray">The image file's bytes; null runs on a 50 by 50 black image.</param>
    /// <param name="savedPlateImgPath">Handed to the engine unchanged; may be empty.</param>
    /// <param name="isNight">The image was taken at night (changes the selection rules).</param>
    /// <param name="fromALPR">Handed to the engine.</param>
    /// <param name="detectAttr">Ask the engine for car attributes.</param>
    /// <param name="detectPlateColor">Ask the engine for the plate colour.</param>
    /// <param name="verifyBadPlate">Ask for the bad-plate check and its penalties.</param>
    public static unsafe JPPlateRecognitionResultList JPPlateRecognitionWithTime(
        byte[]? byteArray, string savedPlateImgPath, bool isNight, bool fromALPR, bool detectAttr,
        bool detectPlateColor, bool verifyBadPlate)
    {
        return CheckedNative.Recognize(byteArray, (byte* bytes, long length, out QvxResultsHandle results) =>
            NativeMethods.qvx_jp_plate_recognition_with_time(bytes, length, savedPlateImgPath, Flag(isNight),
                                                             Flag(fromALPR), Flag(detectAttr),
                                                             Flag(detectPlateColor), Flag(verifyBadPlate),
                                                             out results));
    }

    /// <summary>Recognition with the engine's debug flag set and no bad-plate check.</summary>
    /// <param name="byteArray">The image file's bytes; null runs on a 50 by 50 black image.</param>
    /// <param name="savedPlateImgPath">Handed to the engine unchanged; may be empty.</param>
    /// <param name="detectAttr">Ask the engine for car attributes.</param>
    /// <param name="detectPlateColor">Ask the engine for the plate colour.</param>
    public static unsafe JPPlateRecognitionResultList DebugJPPlateRecognition(byte[]? byteArray,
                                                                             string savedPlateImgPath,
                                                                             bool detectAttr, bool detectPlateColor)
    {
        return CheckedNative.Recognize(byteArray, (byte* bytes, long length, out QvxResultsHandle results) =>
            NativeMethods.qvx_debug_jp_plate_recognition(bytes, length, savedPlateImgPath, Flag(detectAttr),
                                                         Flag(detectPlateColor), out results));
    }

    /// <summary>The car-attribute class of one encoded image; labelIndex -1 when there is none.</summary>
    /// <param name="byteArray">The image file's bytes; null runs on a 50 by 50 black image. Bytes that do not
    /// decode reach the engine as an empty image.</param>
    /// <exception cref="ArgumentException"><paramref name="byteArray"/> is empty and cannot be decoded.</exception>
    /// <exception cref="InvalidOperationException">The engine failed in a way the core does not contain.</exception>
    public static DetectCarAttrResultList DetectCarAttr(byte[]? byteArray)
    {
        return CheckedNative.DetectCarAttr(byteArray);
    }

    /// <summary>
    /// Sets the regions whose confidence is lowered, for recognitions that start afterwards. Each entry is cut
    /// to its low 16 bits, read as signed; an empty list switches the penalty off.
    /// </summary>
    /// <exception cref="ArgumentNullException"><paramref name="provinceIds"/> is null.</exception>
    /// <exception cref="ArgumentOutOfRangeException">32,768 entries or more; the previous list stays.</exception>
    public static void SetDownProvConf(List<int> provinceIds)
    {
        ArgumentNullException.ThrowIfNull(provinceIds);
        CheckedNative.SetDownProvConf(provinceIds);
    }

    /// <summary>
    /// The CPU engine's default models as the Qorvax.Core package ships them: fastdeploy_cpu/models/ beside
    /// the native core (runtimes/linux-x64/native/ in the host's output), or null when there is none.
    /// Pass it with <see cref="PackagedModelNames"/> to <see cref="Modelize"/>.
    /// </summary>
    public static string? PackagedModelDir => NativeLibraryResolver.PackagedModelDir();

    /// <summary>
    /// The file names of the default models, in the order the CPU engine expects them (its models.txt), or
    /// an empty array when there are no packaged models. Blank lines and '#' comments of the list are skipped.
    /// </summary>
    public static string[] PackagedModelNames
    {
        get
        {
            string? dir = PackagedModelDir;
            string? list = dir == null ? null : System.IO.Path.Combine(dir, "models.txt");
            if (list == null || !System.IO.File.Exists(list))
                return Array.Empty<string>();
            return System.Linq.Enumerable.ToArray(System.Linq.Enumerable.Where(
                System.Linq.Enumerable.Select(System.IO.File.ReadAllLines(list), line => line.Trim()),
                line => line.Length > 0 && !line.StartsWith('#')));
        }
    }

    private static int Flag(bool value) => value ? 1 : 0;
}
