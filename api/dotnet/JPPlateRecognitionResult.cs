// One recognised plate as the host receives it: plain fields copied from the native record.
using System;
using Qorvax.Interop;

/// <summary>
/// One plate. Areas are indexed 0 region, 1 class number, 2 kana, 3 serial number; region and kana texts
/// are the engine's class indexes in decimal, which the host maps to names.
/// </summary>
public class JPPlateRecognitionResult
{
    /// <summary>The four area texts joined by <see cref="gen"/>; an empty area stands as one space.</summary>
    public string PlateNumber;
    /// <summary>Overall confidence, computed by <see cref="gen"/> (and <see cref="valid"/>).</summary>
    public float conf;
    /// <summary>Always 0: the engine's time is on the list.</summary>
    public int processingTime;
    /// <summary>Width of the aligned plate image in which the glyph rectangles lie.</summary>
    public int alignedPlateWidth;
    /// <summary>Height of the aligned plate image.</summary>
    public int alignedPlateHeight;
    /// <summary>Car model class index from the engine, -1 when none.</summary>
    public int carModelLabelId;
    /// <summary>Car colour class index from the engine, -1 when none.</summary>
    public int carColorLabelId;
    /// <summary>Plate colour class index from the engine, -1 when none.</summary>
    public int plateColorLabelId;
    /// <summary>The plate was reported as tilted.</summary>
    public bool is_tilted;
    /// <summary>The plate was reported as bad; only when the call asked for verification.</summary>
    public bool is_bad_plate;
    /// <summary>Per-area text.</summary>
    public string[] areaPlates;
    /// <summary>Per-area confidence after the whole calibration.</summary>
    public float[] areaConfidences;
    /// <summary>Plate rectangle in the input image: x, y, width, height.</summary>
    public int[] rect;
    /// <summary>Per-area glyph rectangles in the aligned plate image, as "x,y,w,h" (region, kana) or
    /// "x,y,w,h|" repeated (class number, serial number).</summary>
    public string[] characterRect;

    /// <summary>An empty plate with the documented defaults.</summary>
    public JPPlateRecognitionResult()
    {
        PlateNumber = "";
        conf = 0f;
        processingTime = 0;
        alignedPlateWidth = 1;
        alignedPlateHeight = 1;
        carModelLabelId = -1;
        carColorLabelId = -1;
        plateColorLabelId = -1;
        is_tilted = false;
        is_bad_plate = false;
        areaPlates = new[] { "", "", "", "" };
        areaConfidences = new float[4];
        rect = new int[4];
        characterRect = new[] { "", "", "", "" };
    }

    /// <summary>
    /// Rebuilds <see cref="PlateNumber"/> and <see cref="conf"/> from the area texts and confidences,
    /// adjusting <see cref="areaConfidences"/> on the way. Each call applies the rules again to the
    /// values as they stand. The arithmetic is the native core's own.
    /// </summary>
    public void gen()
    {
        RequireFourAreas();
        CheckedNative.Gen(areaPlates, areaConfidences, is_tilted, out conf, out PlateNumber);
    }

    /// <summary>
    /// When any area confidence is below 0.1, lowers all four and recomputes <see cref="conf"/>;
    /// otherwise changes nothing. <see cref="PlateNumber"/> is not touched.
    /// </summary>
    public void valid()
    {
        RequireFourAreas();
        CheckedNative.Valid(areaConfidences, ref conf);
    }

    // The native operations read exactly four entries; a host may have replaced the arrays.
    private void RequireFourAreas()
    {
        if (areaPlates == null || areaPlates.Length != 4)
            throw new InvalidOperationException("areaPlates must hold 4 texts");
        if (areaConfidences == null || areaConfidences.Length != 4)
            throw new InvalidOperationException("areaConfidences must hold 4 values");
    }

    internal static unsafe JPPlateRecognitionResult FromNative(in QvxPlate plate)
    {
        var result = new JPPlateRecognitionResult
        {
            PlateNumber = CheckedNative.ReadText(plate.plate_number) ?? "",
            conf = plate.conf,
            processingTime = plate.processing_time,
            alignedPlateWidth = plate.aligned_plate_width,
            alignedPlateHeight = plate.aligned_plate_height,
            carModelLabelId = plate.car_model_label_id,
            carColorLabelId = plate.car_color_label_id,
            plateColorLabelId = plate.plate_color_label_id,
            is_tilted = plate.is_tilted != 0,
            is_bad_plate = plate.is_bad_plate != 0,
        };
        for (int k = 0; k < 4; k++)
        {
            result.areaPlates[k] = CheckedNative.ReadText(plate.area_plates[k]) ?? "";
            result.areaConfidences[k] = plate.area_confidences[k];
            result.rect[k] = plate.rect[k];
            result.characterRect[k] = CheckedNative.ReadText(plate.character_rect[k]) ?? "";
        }
        return result;
    }
}
