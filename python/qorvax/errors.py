"""The exceptions of the package: one class per kind of failure, each carrying the library's status and text."""
from . import _abi


class QorvaxError(Exception):
    """A failure of the core library or of its setup.

    status: the library's status (a negative qvx_status value of qorvax.h), or None when the failure was
    found before any library call. text: what the library said (qvx_last_error), or the package's own reason.
    """

    def __init__(self, text, status=None):
        super().__init__(text if status is None else f"{text} (status {status})")
        self.status = status
        self.text = text


class LibraryError(QorvaxError):
    """The core library cannot be found or loaded, or speaks another ABI version."""


class ImageError(QorvaxError, ValueError):
    """The bytes give no image: empty, or refused by the decoder (QVX_ERR_DECODE)."""


class EngineMissingError(QorvaxError):
    """No engine to call: its file is missing, its models did not load, or it lacks the entry point the call
    needs (QVX_ERR_NO_ENGINE). engine_code: the engine's own code when its model loading failed."""

    def __init__(self, text, status=_abi.ERR_NO_ENGINE, engine_code=None):
        super().__init__(text, status)
        self.engine_code = engine_code


class EngineFaultError(QorvaxError):
    """The engine threw or a hardware fault ended it during the call (QVX_ERR_ENGINE_FAULT), or it failed in a
    way the library does not contain (QVX_ERR_ENGINE). The process goes on."""


class EngineRefusedError(QorvaxError):
    """The engine is refused after a contained fault, as Reader.refuse_engine_after_fault asked, until its
    models are loaded again (QVX_ERR_ENGINE_REFUSED)."""


class BadArgumentError(QorvaxError, ValueError):
    """An argument the library refuses: a bad array or path, a count out of range
    (QVX_ERR_INVALID_ARGUMENT, QVX_ERR_OUT_OF_RANGE, QVX_ERR_TEXT_TOO_LONG)."""


_CLASS_OF_STATUS = {
    _abi.ERR_DECODE: ImageError,
    _abi.ERR_NO_ENGINE: EngineMissingError,
    _abi.ERR_ENGINE_FAULT: EngineFaultError,
    _abi.ERR_ENGINE: EngineFaultError,
    _abi.ERR_ENGINE_REFUSED: EngineRefusedError,
    _abi.ERR_INVALID_ARGUMENT: BadArgumentError,
    _abi.ERR_OUT_OF_RANGE: BadArgumentError,
    _abi.ERR_TEXT_TOO_LONG: BadArgumentError,
}


def error_for(status, text):
    """The exception for a failed library call: its status and the calling thread's qvx_last_error text."""
    return _CLASS_OF_STATUS.get(status, QorvaxError)(text, status)
