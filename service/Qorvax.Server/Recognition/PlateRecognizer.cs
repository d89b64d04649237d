// The one recognition engine of the process: loaded once at start from the configured engine and model
// folders through Qorvax.Core, then called by any number of threads, each call answered as the qorvax tool
// answers one image.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Microsoft.Extensions.Logging;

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
                return PlateFailure(imageName, RecognitionOutcome.EngineMissing, (int)CoreStatus.NoEngine,
                                    "engine not available: " + Problem);
            IReadOnlyList<int> downProv = options.DownProv ?? _defaultDownProv;
            _gate.Enter(downProv);
            try
            {
                return CallRecognize(image, options, imageName);
            }
            finally
            {
                _gate.Exit();
            }
        }

        private unsafe RecognitionReply CallRecognize(ReadOnlySpan<byte> image, RecognitionRequestOptions options,
                                                      string imageName)
        {
            var flags = new CoreRecognitionOptions
            {
                StructSize = (uint)sizeof(CoreRecognitionOptions),
                IsNight = options.Night ? 1 : 0,
                FromAlpr = options.Alpr ? 1 : 0,
                DetectAttr = options.Attributes ? 1 : 0,
                DetectPlateColor = options.PlateColor ? 1 : 0,
                VerifyBadPlate = options.VerifyBadPlate ? 1 : 0,
            };
            int status;
            IntPtr results;
            fixed (byte* bytes = image)
            {
                status = CoreAbi.qvx_recognize(bytes, image.Length, "", &flags, out results);
            }
            if (status != (int)CoreStatus.Ok)
            {
                var (outcome, message) = RecognitionFailure(status);
                return PlateFailure(imageName, outcome, status, message);
            }
            try
            {
                CoreAbi.qvx_results_processing_time(results, out int milliseconds);
                CoreAbi.qvx_results_count(results, out int count);
                var plates = new List<string>(count);
                for (int i = 0; i < count; i++)
                {
                    CorePlate plate;
                    if (CoreAbi.qvx_results_get_plate(results, i, &plate, (nuint)sizeof(CorePlate)) ==
                        (int)CoreStatus.Ok)
                        plates.Add(PlateJson(in plate));
                }
                string json = ToolJson.VersionedObject().Text("image", imageName).Integer("processingTime", milliseconds)
                    .Raw("results", ToolJson.Array(plates)).ToString();
                return new RecognitionReply(RecognitionOutcome.Ok, 0, "", json, plates.Count);
            }
            finally
            {
                CoreAbi.qvx_results_free(results);
            }
        }

        // The tool's text, so that the service's answer and the queue's results are the tool's JSON.
        private const string NotAnImage = "not an image";

        // What kind of failure a status is, and the tool's text for it.
        private static (RecognitionOutcome, string) RecognitionFailure(int status) => (CoreStatus)status switch
        {
            CoreStatus.Decode => (RecognitionOutcome.NotAnImage, NotAnImage),
            CoreStatus.EngineFault => (RecognitionOutcome.EngineFault, "engine fault: " + CoreAbi.LastError()),
            CoreStatus.EngineRefused or CoreStatus.NoEngine =>
                (RecognitionOutcome.EngineMissing, "engine not available: " + CoreAbi.LastError()),
            _ => (RecognitionOutcome.Failed, $"recognition failed with status {status}: {CoreAbi.LastError()}"),
        };

        private static RecognitionReply PlateFailure(string imageName, RecognitionOutcome outcome, int status,
                                                     string message)
        {
            string json = ToolJson.VersionedObject().Text("image", imageName).Integer("processingTime", 0)
                .Raw("results", "[]").Text("error", message).ToString();
            return new RecognitionReply(outcome, status, message, json);
        }

        private unsafe string PlateJson(in CorePlate p)
        {
            var areaPlates = new string[4];
            var areaConfidences = new string[4];
            var rect = new string[4];
            var characterRect = new string[4];
            for (int k = 0; k < 4; k++)
            {
                areaPlates[k] = CoreAbi.Text(p.AreaPlates[k]);
                areaConfidences[k] = ToolJson.Float(p.AreaConfidences[k]);
                rect[k] = p.Rect[k].ToString(System.Globalization.CultureInfo.InvariantCulture);
                characterRect[k] = ToolJson.String(CoreAbi.Text(p.CharacterRect[k]));
            }
            var o = new ToolJsonObject()
                .Text("PlateNumber", CoreAbi.Text((long)p.PlateNumber))
                .Real("conf", p.Conf)
                .Integer("processingTime", p.ProcessingTime)
                .Integer("alignedPlateWidth", p.AlignedPlateWidth)
                .Integer("alignedPlateHeight", p.AlignedPlateHeight)
                .Integer("carModelLabelId", p.CarModelLabelId)
                .Integer("carColorLabelId", p.CarColorLabelId)
                .Integer("plateColorLabelId", p.PlateColorLabelId)
                .Boolean("is_tilted", p.IsTilted != 0)
                .Boolean("is_bad_plate", p.IsBadPlate != 0)
                .Raw("areaPlates", ToolJson.Array(areaPlates.Select(ToolJson.String)))
                .Raw("areaConfidences", ToolJson.Array(areaConfidences))
                .Raw("rect", ToolJson.Array(rect))
                .Raw("characterRect", ToolJson.Array(characterRect));
            if (_labels.Regions is { } regions)
                o.Raw("regionName", NameOrNull(regions, areaPlates[0]));
            if (_labels.Kana is { } kana)
                o.Raw("kanaName", NameOrNull(kana, areaPlates[2]));
            if (_labels.AnyPlateTable)
                o.Text("display", _labels.DisplayText(areaPlates));
            return o.ToString();
        }

        private static string NameOrNull(IReadOnlyList<string> table, string index) =>
            LabelTables.Name(table, index) is { } name ? ToolJson.String(name) : "null";

        /// <summary>The car attribute of one encoded image on the calling thread, as `qorvax car-attr` gives it.</summary>
        public unsafe RecognitionReply DetectCarAttr(ReadOnlySpan<byte> image, string imageName)
        {
            if (!Ready)
                return CarAttrFailure(imageName, RecognitionOutcome.EngineMissing, (int)CoreStatus.NoEngine,
                                      "engine not available: " + Problem);
            int status, decoded = 0, label = -1, milliseconds = 0;
            fixed (byte* bytes = image)
            {
                // The library hands undecodable bytes to the engine as they are; the tool reports them instead.
                status = CoreAbi.qvx_image_decodes(bytes, image.Length, out decoded);
                if (status == (int)CoreStatus.Ok && decoded != 0)
                    status = CoreAbi.qvx_detect_car_attr(bytes, image.Length, out label, out milliseconds);
            }
            if (status == (int)CoreStatus.Ok && decoded == 0)
                return CarAttrFailure(imageName, RecognitionOutcome.NotAnImage, (int)CoreStatus.Decode, NotAnImage);
            if (status != (int)CoreStatus.Ok)
            {
                var (outcome, _) = RecognitionFailure(status);
                string message = outcome == RecognitionOutcome.NotAnImage
                    ? NotAnImage
                    : $"qvx_detect_car_attr failed with status {status}: {CoreAbi.LastError()}";
                return CarAttrFailure(imageName, outcome, status, message);
            }
            return new RecognitionReply(RecognitionOutcome.Ok, 0, "", CarAttrJson(imageName, label, milliseconds, null));
        }

        private RecognitionReply CarAttrFailure(string imageName, RecognitionOutcome outcome, int status, string message) =>
            new RecognitionReply(outcome, status, message, CarAttrJson(imageName, -1, 0, message));

        private string CarAttrJson(string imageName, int label, int milliseconds, string? error)
        {
            var o = ToolJson.VersionedObject().Text("image", imageName).Integer("labelIndex", label)
                .Integer("processingTime", milliseconds);
            if (_labels.CarColors is { } colors)
                o.Raw("labelName", NameOrNull(colors, label.ToString(System.Globalization.CultureInfo.InvariantCulture)));
            if (error != null)
                o.Text("error", error);
            return o.ToString();
        }
    }
}
