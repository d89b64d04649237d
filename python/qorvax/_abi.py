"""The C ABI of the core (qorvax/qorvax.h) as ctypes declarations: structs, statuses and prototypes."""
import ctypes
import struct
from ctypes import POINTER, c_char_p, c_float, c_int, c_int32, c_int64, c_size_t, c_uint32, c_uint64, c_void_p

# The ABI version this package is written for: also the major version of libqorvax_core.so.<N>.
ABI_VERSION = 2

OK = 0
ERR_INVALID_ARGUMENT = -1
ERR_OUT_OF_RANGE = -2
ERR_TEXT_TOO_LONG = -3
ERR_DECODE = -4
ERR_ENGINE = -5
ERR_NO_MEMORY = -6
ERR_INTERNAL = -7
ERR_NO_ENGINE = -8
ERR_ENGINE_FAULT = -9
ERR_ENGINE_REFUSED = -10

PIXEL_BGR24 = 1
PIXEL_BGRA32 = 2
PIXEL_GRAY8 = 3

# qvx_modelize's engine codes that still leave recognition usable.
MODELS_LOADED = 0
MODELS_LOADED_WITHOUT_CAR_ATTR = 201


class Plate(ctypes.Structure):
    _fields_ = [
        ("plate_number", c_char_p),
        ("conf", c_float),
        ("processing_time", c_int32),
        ("aligned_plate_width", c_int32),
        ("aligned_plate_height", c_int32),
        ("car_model_label_id", c_int32),
        ("car_color_label_id", c_int32),
        ("plate_color_label_id", c_int32),
        ("is_tilted", c_int32),
        ("is_bad_plate", c_int32),
        ("area_plates", c_char_p * 4),
        ("area_confidences", c_float * 4),
        ("rect", c_int32 * 4),
        ("character_rect", c_char_p * 4),
    ]


def _struct_format(structure):
    """The struct module's native-layout format of a ctypes Structure of c_char_p, c_float and c_int32 fields
    and arrays of them (pointers come out as addresses)."""
    codes = {c_char_p: "P", c_float: "f", c_int32: "i"}
    parts = [f"{kind._length_}{codes[kind._type_]}" if issubclass(kind, ctypes.Array) else codes[kind]
             for _, kind in structure._fields_]
    return "@" + "".join(parts)


# Every value of a Plate in one unpack_from call: one C loop in place of a ctypes field access per value.
PLATE_VALUES = struct.Struct(_struct_format(Plate))
assert PLATE_VALUES.size == ctypes.sizeof(Plate)
PLATE_SIZE = ctypes.sizeof(Plate)


class RecognitionOptions(ctypes.Structure):
    _fields_ = [
        ("struct_size", c_uint32),
        ("is_night", c_int32),
        ("from_alpr", c_int32),
        ("detect_attr", c_int32),
        ("detect_plate_color", c_int32),
        ("verify_bad_plate", c_int32),
        ("is_debug", c_int32),
    ]


class Frame(ctypes.Structure):
    _fields_ = [
        ("struct_size", c_uint32),
        ("pixel_format", c_int32),
        ("width", c_int32),
        ("height", c_int32),
        ("stride", c_int64),
        ("pixels", c_void_p),
        ("length", c_int64),
    ]


_P_RESULTS = POINTER(c_void_p)

# name: (restype, argtypes)
_PROTOTYPES = {
    "qvx_abi_version": (c_int, []),
    "qvx_last_error": (c_char_p, []),
    "qvx_initialize_from": (c_int, [c_char_p, c_int, POINTER(c_int)]),
    "qvx_modelize": (c_int, [c_char_p, c_int32, POINTER(c_char_p), POINTER(c_int32)]),
    "qvx_recognize": (c_int, [c_char_p, c_int64, c_char_p, POINTER(RecognitionOptions), _P_RESULTS]),
    "qvx_recognize_frame": (c_int, [POINTER(Frame), c_char_p, POINTER(RecognitionOptions), _P_RESULTS]),
    "qvx_results_count": (c_int, [c_void_p, POINTER(c_int32)]),
    "qvx_results_processing_time": (c_int, [c_void_p, POINTER(c_int32)]),
    "qvx_results_get_plate": (c_int, [c_void_p, c_int32, POINTER(Plate), c_size_t]),
    "qvx_results_free": (None, [c_void_p]),
    "qvx_detect_car_attr": (c_int, [c_char_p, c_int64, POINTER(c_int32), POINTER(c_int32)]),
    "qvx_image_decodes": (c_int, [c_char_p, c_int64, POINTER(c_int32)]),
    "qvx_engine_fault_count": (c_int, [POINTER(c_uint64)]),
    "qvx_set_refuse_engine_after_fault": (c_int, [c_int]),
    "qvx_engine_refused": (c_int, [POINTER(c_int32)]),
    "qvx_set_down_prov_conf": (c_int, [POINTER(c_int32), c_int64]),
}


def declare(library):
    """Gives every function of the core that the package calls its ctypes prototype; returns the library."""
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library
