"""Qorvax: recognition of Japanese licence plates, over the C ABI of the Qorvax.Core library.

    import qorvax
    reader = qorvax.Reader()                    # the shipped CPU engine and models
    for plate in reader.recognize("car.jpg"):   # bytes, a path or a NumPy BGR/BGRA/grey array
        print(plate.display, plate.confidence, plate.rect)

Each plate has four areas (region, class_number, kana, serial), each with its text, confidence, name and
glyph rectangles; to_dict() gives the JSON of the qorvax tool. Failures raise QorvaxError subclasses that
carry the library's status and text. The core library is found beside this package (a wheel), through the
environment variable QORVAX_LIBRARY, or by load_library(path) before the first Reader.
"""
from ._library import LIBRARY_ENVIRONMENT_VARIABLE, load_library
from .errors import (BadArgumentError, EngineFaultError, EngineMissingError, EngineRefusedError, ImageError,
                     LibraryError, QorvaxError)
from .labels import LabelTables
from .reader import Reader, default_model_dir
from .results import Area, CarAttribute, Plate, Recognition, Rect

__all__ = [
    "Reader", "Recognition", "Plate", "Area", "Rect", "CarAttribute", "LabelTables",
    "QorvaxError", "LibraryError", "ImageError", "EngineMissingError", "EngineFaultError", "EngineRefusedError",
    "BadArgumentError", "load_library", "default_model_dir", "LIBRARY_ENVIRONMENT_VARIABLE",
]
