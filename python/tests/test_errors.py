"""Failures raise their exception with the library's status and text: images that are none, arrays and lists
the library refuses, missing engines and models, engine faults (scripted engine), and a refused engine."""
import numpy
import pytest

import qorvax
from qorvax import _abi


@pytest.mark.parametrize("data", [b"", b"not an image at all", bytearray(b"\x89PNG\r\n\x1a\n broken")],
                         ids=["empty", "text", "broken-png"])
def test_bytes_that_give_no_image(reader, data):
    with pytest.raises(qorvax.ImageError) as raised:
        reader.recognize(data)
    assert raised.value.status == _abi.ERR_DECODE and raised.value.text
    with pytest.raises(qorvax.ImageError):
        reader.car_attr(data)


def test_a_path_that_cannot_be_read(reader, tmp_path):
    with pytest.raises(FileNotFoundError):
        reader.recognize(tmp_path / "missing.jpg")


# Arrays the package refuses before the call (status None) and those the library refuses (its status and text).
BAD_ARRAYS = [
    ("two-channels", numpy.zeros((20, 20, 2), numpy.uint8), None),
    ("float", numpy.zeros((20, 20, 3), numpy.float32), None),
    ("no-rows", numpy.zeros((0, 20, 3), numpy.uint8), _abi.ERR_INVALID_ARGUMENT),
    ("no-columns", numpy.zeros((20, 0), numpy.uint8), _abi.ERR_INVALID_ARGUMENT),
]


@pytest.mark.parametrize("name, array, status", BAD_ARRAYS, ids=[row[0] for row in BAD_ARRAYS])
def test_refused_arrays(reader, name, array, status):
    with pytest.raises(qorvax.BadArgumentError) as raised:
        reader.recognize(array)
    assert raised.value.status == status and raised.value.text


def test_a_down_prov_list_too_long_keeps_the_one_before(reader):
    reader.down_prov = [7]
    try:
        with pytest.raises(qorvax.BadArgumentError) as raised:
            reader.down_prov = range(40000)
        assert raised.value.status == _abi.ERR_OUT_OF_RANGE
        assert reader.down_prov == (7,)
    finally:
        reader.down_prov = ()


def test_missing_engine_and_models(build, tmp_path):
    with pytest.raises(qorvax.EngineMissingError) as raised:
        qorvax.Reader(engine_root=tmp_path)
    assert "CPU engine" in raised.value.text
    with pytest.raises(qorvax.EngineMissingError):
        qorvax.Reader(gpu=True)  # this build ships no GPU engine
    with pytest.raises(qorvax.EngineMissingError) as raised:
        qorvax.Reader(model_dir=tmp_path)  # no models.txt
    assert "models.txt" in raised.value.text


def test_engine_without_recognition(scripted):
    with pytest.raises(qorvax.EngineMissingError) as raised:
        scripted("count 0\n", variant="no_recog")
    assert raised.value.engine_code == 200


def test_engine_without_car_attr_still_recognises(scripted, samples):
    reader, _, _ = scripted("count 0\n", variant="no_car_attr")
    assert len(reader.recognize(samples[0])) == 0
    with pytest.raises(qorvax.EngineMissingError) as raised:
        reader.car_attr(samples[0])
    assert raised.value.status == _abi.ERR_NO_ENGINE


# (fault of the scripted engine's recognition, whether the library counts it as a hardware fault)
ENGINE_FAULTS = [("throw_std", False), ("throw_other", False), ("segv", True), ("fpe", True), ("ill", True)]


@pytest.mark.parametrize("fault, counted", ENGINE_FAULTS, ids=[f for f, _ in ENGINE_FAULTS])
def test_engine_faults_raise_and_the_process_goes_on(scripted, samples, fault, counted):
    reader, _, _ = scripted(f"count 1\nfault recog {fault}\ncar_attr 3\n")
    before = reader.fault_count
    with pytest.raises(qorvax.EngineFaultError) as raised:
        reader.recognize(samples[0])
    assert raised.value.status == _abi.ERR_ENGINE_FAULT and raised.value.text
    assert reader.fault_count == before + (1 if counted else 0)
    assert reader.car_attr(samples[0]).label == 3  # the engine still serves the next call


def test_car_attr_fault(scripted, samples):
    reader, _, _ = scripted("fault car_attr segv\n")
    with pytest.raises(qorvax.EngineFaultError):
        reader.car_attr(samples[0])


def test_refused_engine_until_reload(scripted, samples):
    reader, _, model_dir = scripted("count 1\nfault recog segv\n")
    reader.refuse_engine_after_fault = True
    try:
        with pytest.raises(qorvax.EngineFaultError):
            reader.recognize(samples[0])
        assert reader.engine_refused
        with pytest.raises(qorvax.EngineRefusedError) as raised:
            reader.recognize(samples[0])
        assert raised.value.status == _abi.ERR_ENGINE_REFUSED
        with pytest.raises(qorvax.EngineRefusedError):
            reader.car_attr(samples[0])
        (model_dir / "engine.script").write_text("count 0\n")  # the reload's warm-up must not fault again
        reader.reload()
        assert not reader.engine_refused
        assert len(reader.recognize(samples[0])) == 0
    finally:
        reader.refuse_engine_after_fault = False
    assert not reader.refuse_engine_after_fault


def test_a_reader_whose_engine_was_replaced(reader, scripted, samples):
    scripted("count 0\n")
    with pytest.raises(qorvax.EngineMissingError) as raised:
        reader.recognize(samples[0])
    assert "another Reader" in raised.value.text


def test_another_core_library_is_refused(build, reader, tmp_path):
    with pytest.raises(qorvax.LibraryError):
        qorvax.load_library(tmp_path)
    assert qorvax.load_library(build / "lib") is qorvax.load_library()
