"""What a recognition returns: frozen dataclasses copied out of the library's result list, and to_dict()
giving the qorvax tool's JSON objects."""
from dataclasses import dataclass, field
from typing import Optional, Tuple

from ._abi import PLATE_VALUES
from ._json_float import shortest_single
from .labels import LabelTables, display_text, name_of

# "schemaVersion" of the tool's JSON objects that to_dict() reproduces.
JSON_SCHEMA_VERSION = 1


@dataclass(frozen=True, slots=True)
class Rect:
    """A rectangle in pixels; a width of 0 means that the area was not found."""

    x: int
    y: int
    width: int
    height: int

    def __iter__(self):
        return iter((self.x, self.y, self.width, self.height))


def rects_from_text(text):
    """Rectangles of a rectangle-list text, "x,y,w,h|x,y,w,h|"; the last entry may lack its "|"."""
    return tuple(Rect(*map(int, item.split(","))) for item in text.split("|") if item)


@dataclass(frozen=True, slots=True)
class Area:
    """One of a plate's four areas: its text (for region and kana the engine's class index in decimal), its
    calibrated confidence, its name from the label tables (None when unknown), and its glyph rectangles in the
    aligned plate image as the library's rectangle-list text ("x,y,w,h|x,y,w,h|"); glyph_rects parses them."""

    text: str
    confidence: float
    name: Optional[str]
    glyph_rects_text: str

    @property
    def glyph_rects(self):
        """The glyph rectangles as a tuple of Rect (parsed on each access: most callers never look)."""
        return rects_from_text(self.glyph_rects_text)

    @property
    def found(self):
        """Whether the engine found the area (a text came out of it)."""
        return self.text != ""


@dataclass(frozen=True, slots=True)
class Plate:
    """One plate: the number text and its confidence, the four areas, the plate rectangle in the input image,
    the aligned plate size and the attributes (label ids are -1 when not asked for or not known). display is the
    plate as it reads ("世田谷 554 ゆ 46-13"), with names where the label tables have them."""

    number: str
    confidence: float
    region: Area
    class_number: Area
    kana: Area
    serial: Area
    rect: Rect
    aligned_width: int
    aligned_height: int
    car_model: int
    car_color: int
    plate_color: int
    is_tilted: bool
    is_bad_plate: bool
    processing_time: int = field(compare=False)  # equal plates are equal readings, whatever they took
    display: str
    _tables: LabelTables = field(repr=False, compare=False)

    @property
    def areas(self):
        """The four areas in the library's order: region, class number, kana, serial number."""
        return (self.region, self.class_number, self.kana, self.serial)

    def to_dict(self):
        """The plate as the qorvax tool writes it in JSON (one entry of "results"), key for key; regionName,
        kanaName and display are present as the tool has the label tables."""
        areas = self.areas
        out = {
            "PlateNumber": self.number,
            "conf": shortest_single(self.confidence),
            "processingTime": self.processing_time,
            "alignedPlateWidth": self.aligned_width,
            "alignedPlateHeight": self.aligned_height,
            "carModelLabelId": self.car_model,
            "carColorLabelId": self.car_color,
            "plateColorLabelId": self.plate_color,
            "is_tilted": self.is_tilted,
            "is_bad_plate": self.is_bad_plate,
            "areaPlates": [a.text for a in areas],
            "areaConfidences": [shortest_single(a.confidence) for a in areas],
            "rect": list(self.rect),
            "characterRect": [a.glyph_rects_text for a in areas],
        }
        if self._tables.regions is not None:
            out["regionName"] = self.region.name
        if self._tables.kana is not None:
            out["kanaName"] = self.kana.name
        if self._tables.any_plate_table():
            out["display"] = self.display
        return out


@dataclass(frozen=True, slots=True)
class Recognition:
    """The plates of one image (up to five, in the engine's order) and the milliseconds of the engine call.
    Iterating, len() and indexing go over the plates. image: the path recognised, None for bytes and arrays.
    Two results are equal when they hold equal plates; the time is not compared."""

    plates: Tuple[Plate, ...]
    processing_time: int = field(compare=False)
    image: Optional[str] = field(default=None, compare=False)

    def __iter__(self):
        return iter(self.plates)

    def __len__(self):
        return len(self.plates)

    def __getitem__(self, index):
        return self.plates[index]

    def to_dict(self, image=None):
        """The image's JSON object as `qorvax recognize --format json` writes it; image names the input
        (default: the path recognised, else "-")."""
        return {
            "schemaVersion": JSON_SCHEMA_VERSION,
            "image": image if image is not None else (self.image if self.image is not None else "-"),
            "processingTime": self.processing_time,
            "results": [p.to_dict() for p in self.plates],
        }


@dataclass(frozen=True, slots=True)
class CarAttribute:
    """The car attribute of an image: its class (-1 when there is none), its name from car_colors.txt (None
    when unknown) and the milliseconds of the engine call."""

    label: int
    name: Optional[str]
    processing_time: int


def make_plate(native, tables):
    """A Plate from a qvx_plate read out of a result list (its texts are copied)."""
    # This runs for every plate right after the engine call, when the interpreter's caches are cold: every
    # distinct operation costs, so the numbers come out in one unpack and the nine texts in one decode.
    (_, confidence, processing_time, aligned_width, aligned_height, car_model, car_color, plate_color, tilted,
     bad, _, _, _, _, region_confidence, class_confidence, kana_confidence, serial_confidence,
     x, y, width, height, _, _, _, _) = PLATE_VALUES.unpack_from(native)
    texts = native.area_plates[:] + native.character_rect[:]
    texts.append(native.plate_number)
    (region, class_number, kana, serial, region_rects, class_rects, kana_rects, serial_rects,
     number) = b"\0".join([text or b"" for text in texts]).decode("utf-8", "replace").split("\0")
    region_name = name_of(tables.region_names, tables.regions, region)
    kana_name = name_of(tables.kana_names, tables.kana, kana)
    return Plate(
        number,
        confidence,
        Area(region, region_confidence, region_name, region_rects),
        Area(class_number, class_confidence, None, class_rects),
        Area(kana, kana_confidence, kana_name, kana_rects),
        Area(serial, serial_confidence, None, serial_rects),
        Rect(x, y, width, height),
        aligned_width,
        aligned_height,
        car_model,
        car_color,
        plate_color,
        tilted != 0,
        bad != 0,
        processing_time,
        display_text(region_name or region, class_number, kana_name or kana, serial),
        tables,
    )
