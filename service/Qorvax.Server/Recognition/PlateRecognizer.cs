// The one recognition engine of the process: loaded once at start from the configured engine and model
// folders through Qorvax.Core, then called by any number of threads, each call answered as the qorvax tool
// answers one image.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Extensions.Logging;
using Qorvax.Recognition;

namespace Qorvax.Server.Recognition
{
    public sealed class PlateRecognizer
    {
        private readonly EngineSettings _settings;
        private readonly ILogger _logger;
        private readonly IReadOnlyList<int> _defaultDownProv;
        private DownProvGate? _gate;
        private LabelTables _labels = LabelTables.None;

        public PlateRecognizer(EngineSettings settings, ILogger<PlateRecognizer> logger)
        {
            _settings = settings;
            _logger = logger;
            _defaultDownProv = RecognitionRequestOptions.IdList("Engine:DownProv", settings.DownProv ?? "");
        }

        /// <summary>The engine and its models are loaded: recognitions reach the engine.</summary>
        public bool Ready { get; private set; }
        /// <summary>Why the engine is not ready, or null.</summary>
        public string? Problem { get; private set; } = "the engine has not been loaded yet";
        /// <summary>The model folder loaded, once <see cref="Ready"/>.</summary>
        public string? ModelDir { get; private set; }

        /// <summary>Loads the engine and the models; afterwards <see cref="Ready"/> or <see cref="Problem"/> says
        /// how it went. Call once, before the first recognition.</summary>
        public void Load()
        {
            try
            {
                LoadEngine();
                Ready = true;
                Problem = null;
                _logger.LogInformation("engine ready: models from {ModelDir}", ModelDir);
            }
            catch (Exception e) when (e is EngineLoadException or IOException or DllNotFoundException or
                                      ArgumentException)
            {
                Problem = e.Message;
                _logger.LogError("engine not ready: {Problem}", Problem);
            }
        }

        private sealed class EngineLoadException : Exception
        {
            public EngineLoadException(string message) : base(message) { }
        }

        private void LoadEngine()
        {
            bool loaded = _settings.Root == null
                ? CSharpWrapper.Initialize(_settings.Gpu)
                : CSharpWrapper.Initialize(_settings.Gpu, _settings.Root);
            string build = _settings.Gpu ? "GPU" : "CPU";
            if (!loaded)
                throw new EngineLoadException($"cannot load the {build} engine " +
                                              (_settings.Root == null ? "installed beside the core library" : "under " + _settings.Root) +
                                              (Qorvax.NativeDependencies.Problem is { } why ? ": " + why : ""));
            string modelDir = _settings.ModelDir ?? CSharpWrapper.PackagedModelDir ??
                              throw new EngineLoadException("no Engine:ModelDir given and no packaged model folder found");
            string[] models = _settings.Models is { Length: > 0 } named ? named : ListedModels(modelDir);
            int rc = CSharpWrapper.Modelize(modelDir, models.Length, models);
            if (rc != 0)
                throw new EngineLoadException($"cannot load the models from {modelDir}: the engine returned status {rc}");
            CSharpWrapper.SetDownProvConf(_defaultDownProv.ToList());
            _gate = new DownProvGate(ids => CSharpWrapper.SetDownProvConf(ids.ToList()), _defaultDownProv);
            _labels = LabelTables.Load(_settings.LabelsDir ?? modelDir);
            ModelDir = modelDir;
        }

        private static string[] ListedModels(string modelDir)
        {
            string list = Path.Combine(modelDir, "models.txt");
            if (!File.Exists(list))
                throw new EngineLoadException($"no Engine:Models given and {list} cannot be read");
            string[] names = File.ReadAllLines(list).Select(line => line.Trim())
                .Where(line => line.Length > 0 && !line.StartsWith('#')).ToArray();
            if (names.Length == 0)
                throw new EngineLoadException($"{list} lists no model");
            return names;
        }

        /// <summary>Recognises the plates of one encoded image on a thread-pool thread; the image is named "-" in
        /// the JSON. Cancelling stops the wait, not the engine call, which runs to its end.</summary>
        public Task<RecognitionReply> RecognizeAsync(ReadOnlyMemory<byte> image, RecognitionRequestOptions options,
                                                     CancellationToken cancellation) =>
            RecognizeAsync(image, options, "-", cancellation);

        /// <inheritdoc cref="RecognizeAsync(ReadOnlyMemory{byte}, RecognitionRequestOptions, CancellationToken)"/>
        public Task<RecognitionReply> RecognizeAsync(ReadOnlyMemory<byte> image, RecognitionRequestOptions options,
                                                     string imageName, CancellationToken cancellation) =>
            Task.Run(() => Recognize(image.Span, options, imageName), cancellation).WaitAsync(cancellation);

        /// <summary>The car attribute of one encoded image on a thread-pool thread.</summary>
        public Task<RecognitionReply> DetectCarAttrAsync(ReadOnlyMemory<byte> image, string imageName,
                                                         CancellationToken cancellation) =>
            Task.Run(() => DetectCarAttr(image.Span, imageName), cancellation).WaitAsync(cancellation);

        /// <summary>Recognises the plates of one encoded image on the calling thread.</summary>
        public RecognitionReply Recognize(ReadOnlySpan<byte> image, RecognitionRequestOptions options, string imageName)
        {
            if (!Ready || _gate == null)
                return PlateFailure(imageName, RecognitionOutcome.EngineUnavailable, NoEngineStatus,
                                    "engine not available: " + Problem);
            IReadOnlyList<int> downProv = options.DownProv ?? _defaultDownProv;
            PlateRecognition recognition;
            _gate.Enter(downProv);
            try
            {
                recognition = ImageRecognition.Recognize(image, options.Flags);
            }
            finally
            {
                _gate.Exit();
            }
            if (recognition.Outcome != RecognitionOutcome.Ok)
                return PlateFailure(imageName, recognition.Outcome, recognition.Status,
                                    FailureText(recognition.Outcome, recognition.Status, recognition.Error));
            List<JPPlateRecognitionResult> plates = recognition.Plates.results;
            string json = ToolJson.VersionedObject().Text("image", imageName).Integer("processingTime", recognition.ProcessingTime)
                .Raw("results", ToolJson.Array(plates.Select(PlateJson))).ToString();
            return new RecognitionReply(RecognitionOutcome.Ok, 0, "", json, plates.Count);
        }

        // The status of "no engine" (qvx_status), for answers given before the library is called.
        private const int NoEngineStatus = -8;

        // The tool's text, so that the service's answer and the queue's results are the tool's JSON.
        private const string NotAnImage = "not an image";

        // The tool's text for a failed recognition.
        private static string FailureText(RecognitionOutcome outcome, int status, string error) => outcome switch
        {
            RecognitionOutcome.NotAnImage => NotAnImage,
            RecognitionOutcome.EngineFault => "engine fault: " + error,
            RecognitionOutcome.EngineUnavailable => "engine not available: " + error,
            _ => $"recognition failed with status {status}: {error}",
        };

        private static RecognitionReply PlateFailure(string imageName, RecognitionOutcome outcome, int status,
                                                     string message)
        {
            string json = ToolJson.VersionedObject().Text("image", imageName).Integer("processingTime", 0)
                .Raw("results", "[]").Text("error", message).ToString();
            return new RecognitionReply(outcome, status, message, json);
        }

        private string PlateJson(JPPlateRecognitionResult p)
        {
            var o = new ToolJsonObject()
                .Text("PlateNumber", p.PlateNumber)
                .Real("conf", p.conf)
                .Integer("processingTime", p.processingTime)
                .Integer("alignedPlateWidth", p.alignedPlateWidth)
                .Integer("alignedPlateHeight", p.alignedPlateHeight)
                .Integer("carModelLabelId", p.carModelLabelId)
                .Integer("carColorLabelId", p.carColorLabelId)
                .Integer("plateColorLabelId", p.plateColorLabelId)
                .Boolean("is_tilted", p.is_tilted)
                .Boolean("is_bad_plate", p.is_bad_plate)
                .Raw("areaPlates", ToolJson.Array(p.areaPlates.Select(ToolJson.String)))
                .Raw("areaConfidences", ToolJson.Array(p.areaConfidences.Select(ToolJson.Float)))
                .Raw("rect", ToolJson.Array(p.rect.Select(v => v.ToString(CultureInfo.InvariantCulture))))
                .Raw("characterRect", ToolJson.Array(p.characterRect.Select(ToolJson.String)));
            if (_labels.Regions is { } regions)
                o.Raw("regionName", NameOrNull(regions, p.areaPlates[0]));
            if (_labels.Kana is { } kana)
                o.Raw("kanaName", NameOrNull(kana, p.areaPlates[2]));
            if (_labels.AnyPlateTable)
                o.Text("display", _labels.DisplayText(p.areaPlates));
            return o.ToString();
        }

        private static string NameOrNull(IReadOnlyList<string> table, string index) =>
            LabelTables.Name(table, index) is { } name ? ToolJson.String(name) : "null";

        /// <summary>The car attribute of one encoded image on the calling thread, as `qorvax car-attr` gives it.</summary>
        public RecognitionReply DetectCarAttr(ReadOnlySpan<byte> image, string imageName)
        {
            if (!Ready)
                return CarAttrFailure(imageName, RecognitionOutcome.EngineUnavailable, NoEngineStatus,
                                      "engine not available: " + Problem);
            CarAttrRecognition attr = ImageRecognition.DetectCarAttr(image);
            if (attr.Outcome != RecognitionOutcome.Ok)
            {
                string message = attr.Outcome == RecognitionOutcome.NotAnImage
                    ? NotAnImage
                    : $"qvx_detect_car_attr failed with status {attr.Status}: {attr.Error}";
                return CarAttrFailure(imageName, attr.Outcome, attr.Status, message);
            }
            return new RecognitionReply(RecognitionOutcome.Ok, 0, "",
                                        CarAttrJson(imageName, attr.Attribute.labelIndex, attr.ProcessingTime, null));
        }

        private RecognitionReply CarAttrFailure(string imageName, RecognitionOutcome outcome, int status, string message) =>
            new RecognitionReply(outcome, status, message, CarAttrJson(imageName, -1, 0, message));

        private string CarAttrJson(string imageName, int label, int milliseconds, string? error)
        {
            var o = ToolJson.VersionedObject().Text("image", imageName).Integer("labelIndex", label)
                .Integer("processingTime", milliseconds);
            if (_labels.CarColors is { } colors)
                o.Raw("labelName", NameOrNull(colors, label.ToString(CultureInfo.InvariantCulture)));
            if (error != null)
                o.Text("error", error);
            return o.ToString();
        }
    }
}
