"""Building results from the library's plate records: the lookup of region and kana names answers as the label
tables do for every kind of index text, and a record's texts land in their fields when some are missing or
are not UTF-8."""
import ctypes

import pytest

from qorvax import _abi
from qorvax.labels import LabelTables, label_name, name_of
from qorvax.results import make_plate

TABLES = LabelTables(regions=("品川", "", "世田谷") + tuple(f"r{i}" for i in range(3, 12)), kana=None)

# (index text, the region name it gives)
INDEX_TEXTS = [
    ("0", "品川"),
    ("2", "世田谷"),
    ("11", "r11"),
    ("1", None),      # an empty line of the table names nothing
    ("12", None),     # past the table's end
    ("007", "r7"),    # not the engine's way of writing 7, but an index all the same
    ("", None),
    ("-1", None),
    ("x2", None),
    ("٣", None),      # a digit, but not an ASCII one
]


@pytest.mark.parametrize("text, expected", INDEX_TEXTS, ids=[repr(row[0]) for row in INDEX_TEXTS])
def test_name_lookup_answers_as_the_table(text, expected):
    assert name_of(TABLES.region_names, TABLES.regions, text) == expected == label_name(TABLES.regions, text)
    assert name_of(TABLES.kana_names, TABLES.kana, text) is None  # no kana table


def test_record_texts_land_in_their_fields():
    native = _abi.Plate()
    native.plate_number = b"2\xff55"
    native.conf = 0.5
    native.area_plates[:] = [b"2", b"554", None, b"46\xe3\x8113"]  # no kana; a cut multi-byte character
    native.character_rect[:] = [b"1,2,3,4|", None, b"", b"5,6,7,8|9,10,11,12|"]
    native.area_confidences[:] = [0.25, 0.5, 0.0, 0.75]
    native.rect[:] = [10, 20, 30, 40]
    native.car_color_label_id = 7
    native.is_bad_plate = 1

    plate = make_plate(native, TABLES)

    assert plate.number == "2\ufffd55"
    assert [(a.text, a.confidence, a.name, a.glyph_rects_text) for a in plate.areas] == [
        ("2", 0.25, "世田谷", "1,2,3,4|"), ("554", 0.5, None, ""), ("", 0.0, None, ""),
        ("46\ufffd13", 0.75, None, "5,6,7,8|9,10,11,12|")]
    assert tuple(plate.rect) == (10, 20, 30, 40)
    assert (plate.car_color, plate.is_bad_plate, plate.is_tilted) == (7, True, False)
    assert plate.display == "世田谷 554 46\ufffd13"
    assert ctypes.sizeof(native) == _abi.PLATE_VALUES.size
