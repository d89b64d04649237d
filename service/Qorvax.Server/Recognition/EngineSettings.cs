// Which engine and models the service loads: the "Engine" configuration section.
namespace Qorvax.Server.Recognition
{
    public sealed class EngineSettings
    {
        public const string Section = "Engine";

        /// <summary>Folder holding fastdeploy_cpu/ (and fastdeploy_gpu/); default: the engine the Qorvax.Core
        /// package put beside the core library.</summary>
        public string? Root { get; set; }
        /// <summary>Load the GPU build of the engine.</summary>
        public bool Gpu { get; set; }
        /// <summary>Model folder; default: the models shipped with the engine.</summary>
        public string? ModelDir { get; set; }
        /// <summary>Model file names in the engine's order; default: those in the model folder's models.txt.</summary>
        public string[]? Models { get; set; }
        /// <summary>Folder with regions.txt, kana.txt and car_colors.txt; default: the model folder.</summary>
        public string? LabelsDir { get; set; }
        /// <summary>Down-confidence regions of requests that name none, comma-separated; default: none.</summary>
        public string? DownProv { get; set; }
    }
}
