"""The wheel as a user installs it: built from the build folder by python/build-wheel, holding the core, the
CPU engine, its runtime and the models with $ORIGIN-relative search paths only, installed with pip into a
fresh virtual environment without network, and reading the sample scenes as the tool does."""
import json
import os
import subprocess
import zipfile
from pathlib import Path

import pytest

from test_recognition import without_time

BUILD_WHEEL = Path(__file__).resolve().parents[1] / "build-wheel"

READ_SAMPLES = """
import json, sys
import qorvax
reader = qorvax.Reader()
print(json.dumps({"package": qorvax.__file__, "library": qorvax._library.loaded_library_path(),
                  "images": [reader.recognize(p).to_dict(image=p) for p in sys.argv[1:]]}))
"""


@pytest.fixture(scope="module")
def wheel(build, tmp_path_factory):
    out = tmp_path_factory.mktemp("wheel")
    done = subprocess.run([str(BUILD_WHEEL), str(build), str(out)], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return Path(done.stdout.strip().splitlines()[-1])


def runpaths(path):
    dynamic = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "RPATH" in line or "RUNPATH" in line]


def test_wheel_holds_the_native_files_with_origin_search_paths(wheel, tmp_path):
    assert wheel.name.endswith("-py3-none-linux_x86_64.whl")
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        archive.extractall(tmp_path)
    native = "qorvax/_native/"
    for required in ("lib/libqorvax_core.so.2", "lib/fastdeploy_cpu/Qorvax.FastDeploy.CPU.so",
                     "share/qorvax/models/models.txt", "share/qorvax/models/regions.txt"):
        assert native + required in names
    libraries = [name for name in names if ".so" in Path(name).name]
    assert any("onnxruntime" in name for name in libraries)
    for name in libraries:
        for entry in runpaths(tmp_path / name):
            assert all(part.startswith("$ORIGIN") for part in entry.split(":")), (name, entry)


def test_installed_wheel_reads_as_the_tool(wheel, tmp_path, run_tool, samples):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    pip = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-index", "-q", str(wheel)],
                         capture_output=True, text=True, check=False)
    assert pip.returncode == 0, pip.stderr
    # Outside the repository and without QORVAX_LIBRARY: only what the wheel installed.
    environment = {k: v for k, v in os.environ.items() if k not in ("QORVAX_LIBRARY", "PYTHONPATH")}
    done = subprocess.run([str(venv / "bin" / "python"), "-c", READ_SAMPLES, *map(str, samples)], cwd=tmp_path,
                          env=environment, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    assert got["package"].startswith(str(venv))
    assert got["library"].startswith(str(venv))
    expected = run_tool("recognize", *samples)
    assert [without_time(g) for g in got["images"]] == [without_time(e) for e in expected]
