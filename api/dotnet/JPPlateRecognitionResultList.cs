// The answer of one recognition call.
using System.Collections.Generic;

/// <summary>The plates of one recognition call, in the order of the engine's plate slots.</summary>
public class JPPlateRecognitionResultList
{
    /// <summary>The plates found; empty when none was found or the call failed.</summary>
    public List<JPPlateRecognitionResult> results;
    /// <summary>Milliseconds of the engine call; 0 when the engine was not called or did not return.</summary>
    public int processingTime;

    /// <summary>An empty list.</summary>
    public JPPlateRecognitionResultList()
    {
        results = new List<JPPlateRecognitionResult>();
        processingTime = 0;
    }
}
