"""Finding and loading the core library: an explicit path, QORVAX_LIBRARY, the copy inside the package, or
the system's library search path, in that order."""
import ctypes
import os
import threading

from . import _abi
from .errors import LibraryError

LIBRARY_ENVIRONMENT_VARIABLE = "QORVAX_LIBRARY"
LIBRARY_FILE = f"libqorvax_core.so.{_abi.ABI_VERSION}"
# Where a wheel keeps the install tree of the core: _native/lib/ and _native/share/.
_PACKAGED_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_native", "lib", LIBRARY_FILE)

_lock = threading.Lock()
_loaded = None  # (path, CDLL)


def _library_file(path):
    """A folder names the core library inside it."""
    path = os.fspath(path)
    return os.path.join(path, LIBRARY_FILE) if os.path.isdir(path) else path


def _wanted_file(explicit):
    if explicit is not None:
        return _library_file(explicit)
    from_environment = os.environ.get(LIBRARY_ENVIRONMENT_VARIABLE)
    if from_environment:
        return _library_file(from_environment)
    if os.path.exists(_PACKAGED_LIBRARY):
        return _PACKAGED_LIBRARY
    return LIBRARY_FILE  # through the dynamic loader's own search path


def load_library(path=None):
    """Loads the core library once for the process and returns its ctypes handle.

    path: the library file or the folder holding libqorvax_core.so.2. Without it, the environment variable
    QORVAX_LIBRARY (a file or a folder), then the copy installed inside this package, then the system's
    library search path. Once a library is loaded, asking for another file raises LibraryError: a process
    holds one core. Raises LibraryError when the file cannot be loaded or speaks another ABI version.
    """
    global _loaded
    with _lock:
        wanted = _wanted_file(path)
        if _loaded is not None:
            if path is not None and os.path.realpath(wanted) != os.path.realpath(_loaded[0]):
                raise LibraryError(f"the core library {_loaded[0]} is already loaded; cannot load {wanted}")
            return _loaded[1]
        try:
            # CDLL, not PyDLL: every foreign call releases the GIL, so recognitions run in parallel.
            library = ctypes.CDLL(wanted)
        except OSError as error:
            raise LibraryError(f"cannot load the core library {wanted}: {error}") from None
        version = library.qvx_abi_version()
        if version != _abi.ABI_VERSION:
            raise LibraryError(f"{wanted} speaks C ABI version {version}; this package needs {_abi.ABI_VERSION}")
        _loaded = (wanted, _abi.declare(library))
        return library


def loaded_library_path():
    """The file the core was loaded from, as the dynamic loader resolved it (None before load_library)."""
    if _loaded is None:
        return None
    return _resolved_path(_loaded[1])


def _resolved_path(library):
    info = _DlInfo()
    libc = ctypes.CDLL(None)
    libc.dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    address = ctypes.cast(library.qvx_abi_version, ctypes.c_void_p)
    if libc.dladdr(address, ctypes.byref(info)) == 0 or not info.dli_fname:
        return None
    return os.path.realpath(os.fsdecode(info.dli_fname))


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]
