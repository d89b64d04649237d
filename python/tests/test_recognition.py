"""Recognitions through the package equal the qorvax tool's, field for field: the sample scenes on the shipped
engine under each set of flags, decoded arrays in every layout, car attributes, and a scripted plate whose
attributes the real scenes do not show."""
import re

import cv2
import numpy
import pytest

import qorvax

# (tool arguments, recognize keywords, down_prov ids)
FLAG_SETS = [
    pytest.param([], {}, (), id="default"),
    pytest.param(["--night"], {"night": True}, (), id="night"),
    pytest.param(["--alpr"], {"alpr": True}, (), id="alpr"),
    pytest.param(["--attr", "--plate-color", "--verify-bad-plate"],
                 {"attr": True, "plate_color": True, "verify_bad_plate": True}, (), id="attributes"),
    # Regions of the sample scenes' plates (世田谷, 福岡, 香川) listed; their confidence is too high to be lowered.
    pytest.param(["--down-prov", "52,122,119"], {}, (52, 122, 119), id="down-prov"),
]


def without_time(image_json):
    """An image's JSON with the engine's measured milliseconds taken out (they differ from run to run)."""
    out = dict(image_json)
    assert isinstance(out.pop("processingTime"), int)
    return out


@pytest.mark.parametrize("tool_args, keywords, down_prov", FLAG_SETS)
def test_sample_scenes_equal_the_tool_json(reader, run_tool, samples, tool_args, keywords, down_prov):
    expected = run_tool("recognize", *tool_args, *samples)
    reader.down_prov = down_prov
    try:
        recognitions = [reader.recognize(path, **keywords) for path in samples]
    finally:
        reader.down_prov = ()
    got = [r.to_dict(image=str(path)) for r, path in zip(recognitions, samples)]
    assert [without_time(g) for g in got] == [without_time(e) for e in expected]
    assert sum(len(e["results"]) for e in expected) > 0, "the samples should show plates"
    for recognition, tool in zip(recognitions, expected):
        for plate, tool_plate in zip(recognition, tool["results"]):
            assert [[tuple(r) for r in area.glyph_rects] for area in plate.areas] == [
                [tuple(map(int, rect)) for rect in re.findall(r"(-?\d+),(-?\d+),(-?\d+),(-?\d+)", text)]
                for text in tool_plate["characterRect"]]


# A region candidate below 0.85, where the down-confidence list lowers it (the sample scenes' regions lie above).
DOWN_PROV_REGION = "count 1\nheader 0 120 80 200 100 180 90\ncand 0 1 12 0.8 80 10 30 30\n"


def test_down_prov_lowers_a_listed_region_as_the_tool(scripted, run_tool, samples):
    reader, engine_root, model_dir = scripted(DOWN_PROV_REGION)
    plain = reader.recognize(samples[0])
    reader.down_prov = [12, 12]  # listed twice, lowered twice
    try:
        lowered = reader.recognize(samples[0])
    finally:
        reader.down_prov = ()
    assert reader.down_prov == ()
    assert lowered[0].region.confidence < plain[0].region.confidence
    expected = run_tool("recognize", "--engine-root", engine_root, "--model-dir", model_dir, "--down-prov", "12,12",
                        samples[0])
    assert without_time(lowered.to_dict(image=str(samples[0]))) == without_time(expected[0])
    assert reader.recognize(samples[0]) == plain


def _png(image):
    ok, encoded = cv2.imencode(".png", image)
    assert ok
    return encoded.tobytes()


# Each layout of a decoded image, and the encoded image that the core decodes to the same BGR pixels.
LAYOUTS = {
    "bgr": (lambda bgr: bgr, lambda bgr: _png(bgr)),
    "bgra": (lambda bgr: cv2.cvtColor(bgr, cv2.COLOR_BGR2BGRA), lambda bgr: _png(bgr)),
    "grey": (lambda bgr: cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY), lambda bgr: _png(cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY))),
    # A crop is a view whose rows lie further apart than their pixels: read in place with its stride.
    "crop": (lambda bgr: bgr[40:-40, 100:-60], lambda bgr: _png(numpy.ascontiguousarray(bgr[40:-40, 100:-60]))),
    # Columns reversed: pixels not contiguous, copied once before the call.
    "mirrored": (lambda bgr: bgr[:, ::-1], lambda bgr: _png(numpy.ascontiguousarray(bgr[:, ::-1]))),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_arrays_read_as_the_image_they_hold(reader, samples, layout):
    to_array, to_encoded = LAYOUTS[layout]
    found = 0
    for path in samples:
        bgr = cv2.imread(str(path))
        from_array = reader.recognize(to_array(bgr))
        assert from_array == reader.recognize(to_encoded(bgr))
        found += len(from_array)
    assert found > 0


def test_jpeg_array_reads_as_its_file(reader, samples):
    for path in samples:
        assert reader.recognize(cv2.imread(str(path))) == reader.recognize(path)
        assert reader.recognize(path.read_bytes()) == reader.recognize(str(path))


def test_car_attr_equals_the_tool(reader, run_tool, samples):
    expected = run_tool("car-attr", *samples)
    for path, tool in zip(samples, expected):
        got = reader.car_attr(path)
        assert (got.label, got.name) == (tool["labelIndex"], tool.get("labelName"))
        assert reader.car_attr(cv2.imread(str(path))).label == got.label


# Two plates whose attributes say tilted and bad plate, with plate and car labels, and the rectangles the
# engine gives: what the sample scenes never show.
SCRIPTED_PLATES = """
count 2
header 0 120 80 200 100 180 90
attrs 0 4 6 2 1 0
cand 0 0 17 0.9 10 10 60 30
cand 0 1 12 0.85 80 10 30 30
cand 0 2 3 0.8 120 10 30 30
cand 0 3 5 0.9 10 55 25 25
cand 0 4 2 0.95 50 50 30 40
cand 0 5 0 0.93 85 50 30 40
cand 0 6 1 0.92 120 50 30 40
cand 0 7 5 0.91 155 50 30 40
header 1 400 300 100 50 90 45
attrs 1 1 2 0 0 1
cand 1 0 3 0.5 5 5 30 15
"""


def test_scripted_plates_equal_the_tool_json(scripted, run_tool, samples):
    reader, engine_root, model_dir = scripted(SCRIPTED_PLATES)
    flags = {"attr": True, "plate_color": True, "verify_bad_plate": True}
    got = reader.recognize(samples[0], **flags)
    expected = run_tool("recognize", "--engine-root", engine_root, "--model-dir", model_dir, "--attr",
                        "--plate-color", "--verify-bad-plate", samples[0])
    assert without_time(got.to_dict(image=str(samples[0]))) == without_time(expected[0])
    assert len(got) == 2 and got[0].is_tilted and got[0].car_model == 4 and got[0].rect.width > 0
    assert got[0].to_dict().keys() == expected[0]["results"][0].keys()
