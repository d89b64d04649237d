"""Fixtures of the qorvax package tests: a CMake build folder (--build, default build/release) whose core
library, shipped engine, qorvax tool and scripted test engines the tests run against."""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
SAMPLES = sorted((REPOSITORY / "eval" / "samples").glob("*.jpg"))


def pytest_addoption(parser):
    parser.addoption("--build", default=str(REPOSITORY / "build" / "release"),
                     help="CMake build folder with lib/, bin/qorvax and test-engines/")


def pytest_configure(config):
    build = Path(config.getoption("--build")).resolve()
    missing = [p for p in (build / "lib", build / "bin" / "qorvax", build / "test-engines" / "full") if not p.exists()]
    if missing:
        # An error, not skipped tests: a run without what the tests need must not pass.
        raise pytest.UsageError(f"the build folder lacks {', '.join(map(str, missing))}; build it first")
    os.environ["QORVAX_LIBRARY"] = str(build / "lib")
    sys.path.insert(0, str(REPOSITORY / "python"))
    config.qorvax_build = build


@pytest.fixture(scope="session")
def build(pytestconfig):
    return pytestconfig.qorvax_build


@pytest.fixture(scope="session")
def samples():
    assert SAMPLES, "no sample scenes in eval/samples"
    return SAMPLES


@pytest.fixture
def reader():
    """A Reader of the shipped engine (loaded again if a test loaded another engine)."""
    import qorvax
    return qorvax.Reader()


@pytest.fixture
def run_tool(build):
    """Runs `qorvax <command> --format json <args>` and returns its JSON objects, one per input."""
    def run(command, *args):
        done = subprocess.run([str(build / "bin" / "qorvax"), command, "--format", "json", *map(str, args)],
                              capture_output=True, text=True, check=False)
        assert done.returncode in (0, 1), done.stderr
        return [json.loads(line) for line in done.stdout.splitlines()]
    return run


@pytest.fixture
def scripted(build, tmp_path):
    """Makes a Reader of the scripted test engine (test-engines/<variant>) that answers every call with
    what a script says (see tests/scripted_engine/scripted_engine.h); returns (reader, engine_root, model_dir)."""
    import qorvax

    made = []

    def make(script, variant="full"):
        made.append(script)  # a folder per script: a Reader of a folder already loaded would not load it again
        model_dir = tmp_path / f"scripted-models-{len(made)}"
        model_dir.mkdir()
        (model_dir / "engine.script").write_text(script)
        (model_dir / "models.txt").write_text("engine.script\n")
        engine_root = build / "test-engines" / variant
        return qorvax.Reader(engine_root=engine_root, model_dir=model_dir), engine_root, model_dir
    return make

