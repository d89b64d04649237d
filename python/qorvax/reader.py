"""Reader: loads the engine and its models through the core library and recognises plates in images."""
import ctypes
import os
import threading

from . import _abi, images
from ._library import load_library, loaded_library_path
from .errors import EngineMissingError, error_for
from .labels import LabelTables, label_name
from .results import CarAttribute, Recognition, make_plate

_ENGINE_FILES = {False: "fastdeploy_cpu/Qorvax.FastDeploy.CPU.so", True: "fastdeploy_gpu/Qorvax.FastDeploy.GPU.so"}
_NO_PATH = b""
# The options of each set of flags asked for, made once: a recognition then only looks them up.
_options_made = {}


def _options(*flags):
    """A pointer to the qvx_recognition_options of these flags (night, alpr, attr, plate_color, verify)."""
    options = _options_made.get(flags)
    if options is None:
        made = _abi.RecognitionOptions(ctypes.sizeof(_abi.RecognitionOptions), *(int(bool(f)) for f in flags), 0)
        options = _options_made.setdefault(flags, ctypes.pointer(made))
    return options


class _Engine:
    """The process's one engine: the core holds a single engine and model set, whichever Reader loaded it."""

    lock = threading.Lock()
    setup = None      # (engine_root, gpu, model_dir, models) of the engine loaded now
    generation = 0    # grows with every load, so that a Reader notices that another one replaced its engine
    refuse_after_fault = False

    @classmethod
    def load(cls, library, setup):
        """Loads the engine and models of setup (under lock) and returns the new generation."""
        cls.setup = None
        cls.generation += 1
        _load_engine(library, *setup)
        cls.setup = setup
        return cls.generation


def _failure(library, status):
    return error_for(status, library.qvx_last_error().decode("utf-8", "replace"))


def _library_dir():
    path = loaded_library_path()
    return os.path.dirname(path) if path else None


def default_model_dir(engine_root=None):
    """The folder of the shipped models: beside the engine under engine_root, else beside the core library
    (its build tree's lib/fastdeploy_cpu/models, or share/qorvax/models of its install tree). None if absent."""
    roots = [engine_root] if engine_root is not None else []
    library_dir = _library_dir()
    if library_dir:
        roots.append(library_dir)
    for root in roots:
        for candidate in (os.path.join(root, "fastdeploy_cpu", "models"),
                          os.path.join(root, "..", "share", "qorvax", "models")):
            if os.path.isdir(candidate):
                return os.path.realpath(candidate)
    return None


def listed_models(model_dir):
    """The model names listed in <model_dir>/models.txt, one a line; blank lines and '#' comments skipped."""
    path = os.path.join(model_dir, "models.txt")
    try:
        with open(path, encoding="utf-8") as listing:
            names = [line.strip() for line in listing]
    except OSError as error:
        raise EngineMissingError(f"no models given and {path} cannot be read: {error.strerror}") from None
    names = [name for name in names if name and not name.startswith("#")]
    if not names:
        raise EngineMissingError(f"{path} lists no model")
    return names


def _load_engine(library, engine_root, gpu, model_dir, models):
    loaded = ctypes.c_int(0)
    root = os.fsencode(engine_root) if engine_root is not None else None
    status = library.qvx_initialize_from(root, int(gpu), ctypes.byref(loaded))
    if status != _abi.OK:
        raise _failure(library, status)
    if not loaded.value:
        where = engine_root if engine_root is not None else _library_dir() or "the core library's folder"
        raise EngineMissingError(f"cannot load the {'GPU' if gpu else 'CPU'} engine "
                                 f"{os.path.join(where, _ENGINE_FILES[gpu])}: missing or not an engine")
    names = (ctypes.c_char_p * len(models))(*(name.encode() for name in models))
    engine_code = ctypes.c_int32(0)
    status = library.qvx_modelize(os.fsencode(model_dir), len(models), names, ctypes.byref(engine_code))
    if status != _abi.OK:
        raise _failure(library, status)
    if engine_code.value not in (_abi.MODELS_LOADED, _abi.MODELS_LOADED_WITHOUT_CAR_ATTR):
        raise EngineMissingError(f"cannot load the models from {model_dir}: the engine returned {engine_code.value}",
                                 engine_code=engine_code.value)


class Reader:
    """Reads Japanese licence plates in images through the core library and its engine.

    Reader(engine_root=None, model_dir=None, gpu=False, *, models=None, labels_dir=None, library=None)

    engine_root: the folder holding fastdeploy_cpu/ (and fastdeploy_gpu/); default: the engine beside the
    core library. model_dir: the model folder; default: the shipped models. gpu: load the GPU build of the
    engine. models: the model file names; default: those listed in <model_dir>/models.txt. labels_dir: the
    folder of regions.txt, kana.txt and car_colors.txt that name the results; default: the model folder.
    library: the core library file or its folder (see qorvax.load_library).

    The core holds one engine for the whole process: a Reader that asks for another engine or model folder
    loads it in place of the one before, and the older Reader then raises EngineMissingError. Make Readers
    before recognitions start (loading models while others recognise is not allowed by the core).
    Recognition, car attributes and the settings may be used from any number of threads at once; each call
    releases the GIL while the library works.

    Raises EngineMissingError when the engine or its models cannot be loaded, LibraryError when the core
    library cannot be.
    """

    def __init__(self, engine_root=None, model_dir=None, gpu=False, *, models=None, labels_dir=None, library=None):
        self._library = load_library(library)
        engine_root = os.path.realpath(os.fspath(engine_root)) if engine_root is not None else None
        if model_dir is None:
            model_dir = default_model_dir(engine_root)
            if model_dir is None:
                raise EngineMissingError("no model_dir given and no shipped model folder found")
        model_dir = os.path.realpath(os.fspath(model_dir))
        models = tuple(models) if models is not None else tuple(listed_models(model_dir))
        setup = (engine_root, bool(gpu), model_dir, models)
        with _Engine.lock:
            self._generation = _Engine.generation if _Engine.setup == setup else _Engine.load(self._library, setup)
        self._setup = setup
        self.engine_root = engine_root
        self.model_dir = model_dir
        self.gpu = bool(gpu)
        self.labels = LabelTables.load(os.fspath(labels_dir) if labels_dir is not None else model_dir)
        self._down_prov = ()

    def __repr__(self):
        return f"Reader(engine_root={self.engine_root!r}, model_dir={self.model_dir!r}, gpu={self.gpu!r})"

    def _check_engine(self):
        if self._generation != _Engine.generation:
            raise EngineMissingError("another Reader has loaded a different engine or model folder since this one")

    def recognize(self, data, *, night=False, alpr=False, attr=False, plate_color=False, verify_bad_plate=False):
        """Reads the plates of one image and returns a Recognition (its plates and the engine's milliseconds).

        data: the bytes of an image file in any format OpenCV decodes, a path to one (str or os.PathLike), or
        a decoded NumPy uint8 array: BGR (HxWx3), BGRA (HxWx4, alpha ignored) or grey (HxW), read in place.
        night: a night image (changes plate assembly). alpr: an image from an ALPR camera. attr: detect car
        attributes. plate_color: detect the plate colour. verify_bad_plate: check for bad plates.

        Raises ImageError for bytes that give no image, EngineFaultError when the engine failed on the image,
        EngineMissingError when no engine is loaded, EngineRefusedError after a fault when the engine is
        refused, BadArgumentError for an array the library refuses, OSError when a path cannot be read.
        """
        self._check_engine()
        library = self._library
        options = _options(night, alpr, attr, plate_color, verify_bad_plate)
        out = ctypes.c_void_p()
        path = None
        if images.is_array(data):
            frame, pixels = images.frame_of(data)  # pixels: the array the frame points into, alive for the call
            status = library.qvx_recognize_frame(ctypes.byref(frame), _NO_PATH, options, ctypes.byref(out))
        else:
            encoded, path = images.encoded_bytes(data)
            status = library.qvx_recognize(encoded, len(encoded), _NO_PATH, options, ctypes.byref(out))
        if status != _abi.OK:
            raise _failure(library, status)
        try:
            return self._read_results(out, path)
        finally:
            library.qvx_results_free(out)

    def _read_results(self, results, path):
        library = self._library
        count = ctypes.c_int32()
        milliseconds = ctypes.c_int32()
        library.qvx_results_count(results, ctypes.byref(count))
        library.qvx_results_processing_time(results, ctypes.byref(milliseconds))
        native = _abi.Plate()
        native_ref = ctypes.byref(native)
        plates = []
        for index in range(count.value):
            status = library.qvx_results_get_plate(results, index, native_ref, _abi.PLATE_SIZE)
            if status != _abi.OK:
                raise _failure(library, status)
            plates.append(make_plate(native, self.labels))
        return Recognition(tuple(plates), milliseconds.value, path)

    def car_attr(self, data):
        """The car attribute of one image as a CarAttribute (label -1 when there is none).

        data as for recognize; an array is handed over as lossless PNG (this call takes encoded images only,
        and needs cv2 for arrays). Raises ImageError for bytes that give no image, and the engine errors of
        recognize (EngineMissingError also for an engine without a car-attribute entry point).
        """
        self._check_engine()
        library = self._library
        encoded = images.png_of(data) if images.is_array(data) else images.encoded_bytes(data)[0]
        # The library hands undecodable bytes to the engine as an empty image; they are refused here instead.
        decoded = ctypes.c_int32(0)
        status = library.qvx_image_decodes(encoded, len(encoded), ctypes.byref(decoded))
        if status != _abi.OK:
            raise _failure(library, status)
        if not decoded.value:
            raise error_for(_abi.ERR_DECODE, "the bytes give no image")
        label = ctypes.c_int32(-1)
        milliseconds = ctypes.c_int32(0)
        status = library.qvx_detect_car_attr(encoded, len(encoded), ctypes.byref(label), ctypes.byref(milliseconds))
        if status != _abi.OK:
            raise _failure(library, status)
        return CarAttribute(label.value, label_name(self.labels.car_colors, str(label.value)), milliseconds.value)

    @property
    def down_prov(self):
        """The region ids whose confidence is lowered, as a tuple; assign a sequence of ints to set them for
        recognitions that start afterwards (an empty one switches the penalty off). The list is the core's, one
        for the process. Each id is cut to its low 16 bits, read as signed; 32768 ids or more raise
        BadArgumentError and keep the list before."""
        return self._down_prov

    @down_prov.setter
    def down_prov(self, ids):
        ids = tuple(int(i) for i in ids)
        array = (ctypes.c_int32 * len(ids))(*ids) if ids else None
        status = self._library.qvx_set_down_prov_conf(array, len(ids))
        if status != _abi.OK:
            raise _failure(self._library, status)
        self._down_prov = ids

    @property
    def fault_count(self):
        """Hardware faults inside the engine that the library contained since the process started."""
        count = ctypes.c_uint64()
        self._library.qvx_engine_fault_count(ctypes.byref(count))
        return count.value

    @property
    def refuse_engine_after_fault(self):
        """Set True to refuse the engine from its next contained fault on: calls then raise
        EngineRefusedError until reload(). False (the default) counts faults only and lifts a refusal in force.
        One setting for the process, as the engine is."""
        return _Engine.refuse_after_fault

    @refuse_engine_after_fault.setter
    def refuse_engine_after_fault(self, refuse):
        self._library.qvx_set_refuse_engine_after_fault(int(bool(refuse)))
        _Engine.refuse_after_fault = bool(refuse)

    @property
    def engine_refused(self):
        """Whether the engine is refused now, after a fault (see refuse_engine_after_fault)."""
        refused = ctypes.c_int32()
        self._library.qvx_engine_refused(ctypes.byref(refused))
        return bool(refused.value)

    def reload(self):
        """Loads this Reader's engine and models again, which also lifts a refusal of the engine; other Readers
        then raise EngineMissingError. Not while recognitions run."""
        with _Engine.lock:
            self._generation = _Engine.load(self._library, self._setup)

