// The answer of one car-attribute call.

/// <summary>The car-attribute class of one image.</summary>
public class DetectCarAttrResultList
{
    /// <summary>The engine's car-attribute class index, -1 when there is none.</summary>
    public int labelIndex;
    /// <summary>Milliseconds of the engine call.</summary>
    public int processingTime;

    /// <summary>No attribute yet.</summary>
    public DetectCarAttrResultList()
    {
        labelIndex = -1;
        processingTime = 0;
    }
}
