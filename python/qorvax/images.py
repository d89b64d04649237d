"""What a recognition accepts as its image: encoded bytes, a path to an image file, or a decoded NumPy array
(BGR HxWx3, BGRA HxWx4 or grey HxW, uint8), turned into the arguments of the matching C call."""
import ctypes
import os

from . import _abi
from .errors import BadArgumentError

_FORMAT_OF_CHANNELS = {3: _abi.PIXEL_BGR24, 4: _abi.PIXEL_BGRA32}


def is_array(data):
    # Asked of the type first: on an ndarray the attribute is a property that builds a dictionary.
    return hasattr(type(data), "__array_interface__") or hasattr(data, "__array_interface__")


def encoded_bytes(data):
    """(bytes, path or None) for bytes-like data or a path; an array is not encoded data."""
    if isinstance(data, bytes):
        return data, None
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data), None
    if isinstance(data, (str, os.PathLike)):
        path = os.fspath(data)
        with open(path, "rb") as image:
            return image.read(), path
    raise TypeError(f"an image is bytes, a path or a NumPy array, not {type(data).__name__}")


def frame_of(array):
    """(Frame, array kept alive for the call) for a decoded image, read by the library in place when its rows
    are contiguous pixels."""
    import numpy

    array = numpy.asarray(array)
    # One call gives shape, element type, strides (None when C-contiguous) and address: each numpy attribute
    # read costs, the more so right after an engine call has left the caches cold.
    interface = array.__array_interface__
    if interface["typestr"] != "|u1":
        raise BadArgumentError(f"an image array holds uint8 values, not {array.dtype}")
    shape = interface["shape"]
    if len(shape) == 2:
        pixel_format, channels = _abi.PIXEL_GRAY8, 1
    elif len(shape) == 3 and shape[2] in _FORMAT_OF_CHANNELS:
        pixel_format, channels = _FORMAT_OF_CHANNELS[shape[2]], shape[2]
    else:
        raise BadArgumentError(f"an image array is HxW (grey), HxWx3 (BGR) or HxWx4 (BGRA), not {shape}")
    height, width = shape[0], shape[1]
    strides = interface["strides"]
    if strides is not None:
        row_contiguous = strides[1] == channels and (channels == 1 or strides[2] == 1)
        if not row_contiguous or strides[0] < width * channels:
            array = numpy.ascontiguousarray(array)
            interface = array.__array_interface__
            strides = interface["strides"]
    stride = strides[0] if strides is not None and height > 1 else width * channels
    frame = _abi.Frame(
        ctypes.sizeof(_abi.Frame),
        pixel_format,
        width,
        height,
        stride,
        interface["data"][0],
        stride * (height - 1) + width * channels if height > 0 else 0,
    )
    return frame, array


def png_of(array):
    """The array as lossless PNG bytes (for calls that take encoded images only); needs OpenCV's cv2."""
    try:
        import cv2
    except ImportError:
        raise TypeError("this call takes an array only with OpenCV's cv2 module installed, "
                        "to encode it as PNG; pass the image's bytes or path instead") from None
    frame_of(array)  # the same checks of dtype and shape as for a recognition
    ok, encoded = cv2.imencode(".png", array)
    if not ok:
        raise BadArgumentError("OpenCV could not encode the array as PNG")
    return encoded.tobytes()
