"""What a plate says: the four areas and the colour scheme, plus random draws of realistic plates."""

from dataclasses import dataclass

from . import labels

COMMERCIAL_KANA = "あいうえかきくけこを"
RENTAL_KANA = "われ"

# Plate colour -> (background RGB, text RGB). Kei plates are yellow or black.
COLOR_SCHEMES = {
    "white": ((238, 240, 236), (22, 92, 56)),
    "yellow": ((240, 196, 28), (24, 24, 22)),
    "green": ((24, 96, 60), (240, 242, 238)),
    "black": ((26, 28, 28), (236, 194, 30)),
}
COMMERCIAL_COLORS = ("green", "black")


@dataclass(frozen=True)
class PlateDescription:
    region: str         # as written on the plate, a name from regions.txt
    class_number: str   # 1 to 3 characters of NUMBER_CHARS, e.g. "330", "3C7", "58"
    kana: str           # one hiragana from kana.txt
    serial: int         # 1 to 9999
    color: str          # key of COLOR_SCHEMES, a name from plate_colors.txt

    def __post_init__(self):
        if not 1 <= self.serial <= 9999:
            raise ValueError(f"serial {self.serial} outside 1..9999")
        if not 1 <= len(self.class_number) <= 3 or any(c not in labels.NUMBER_CHARS for c in self.class_number):
            raise ValueError(f"bad class number {self.class_number!r}")
        if self.color not in COLOR_SCHEMES:
            raise ValueError(f"unknown plate colour {self.color!r}")

    @property
    def serial_text(self):
        """The serial as the library reports it: four digits with leading zeros ("0012")."""
        return f"{self.serial:04d}"

    @property
    def serial_digits(self):
        """The digits actually printed ("12" for a "・・12" plate)."""
        return str(self.serial)

    @property
    def serial_display(self):
        """The lower line as printed: leading dots for a short serial, a hyphen in a four-digit one."""
        if self.serial >= 1000:
            return f"{self.serial_text[:2]}-{self.serial_text[2:]}"
        return "・" * (4 - len(self.serial_digits)) + self.serial_digits

    @property
    def region_index(self):
        return labels.index_of("regions", self.region)

    @property
    def kana_index(self):
        return labels.index_of("kana", self.kana)

    @property
    def color_index(self):
        return labels.index_of("plate_colors", self.color)

    @property
    def text(self):
        return f"{self.region} {self.class_number} {self.kana} {self.serial_display}"

    def areas(self):
        """The four areas in the library's order: region, class number, kana, serial with leading zeros."""
        return [self.region, self.class_number, self.kana, self.serial_text]


def random_class_number(rng):
    letters = labels.NUMBER_CHARS[10:]
    first = str(rng.integers(1, 10))
    if rng.random() < 0.12:
        return first + str(rng.integers(0, 10))
    rest = []
    for _ in range(2):
        rest.append(letters[rng.integers(len(letters))] if rng.random() < 0.15 else str(rng.integers(0, 10)))
    return first + "".join(rest)


def random_serial(rng):
    digits = rng.choice([1, 2, 3, 4], p=[0.1, 0.15, 0.2, 0.55])
    return int(rng.integers(10 ** (digits - 1), 10 ** digits))


def random_plate_description(rng, color=None):
    """A plausible plate; `rng` is a numpy Generator. Kana follow the colour's use (commercial/private)
    most of the time, with some mixing so that a reader cannot lean on the pairing."""
    color = color or rng.choice(list(COLOR_SCHEMES), p=[0.55, 0.25, 0.14, 0.06])
    kana_all = labels.table("kana")
    private = [k for k in kana_all if k not in COMMERCIAL_KANA + RENTAL_KANA]
    r = rng.random()
    if r < 0.12:
        pool = kana_all
    elif color in COMMERCIAL_COLORS:
        pool = COMMERCIAL_KANA
    elif r < 0.2:
        pool = RENTAL_KANA
    else:
        pool = private
    regions = labels.table("regions")
    return PlateDescription(
        region=regions[rng.integers(len(regions))],
        class_number=random_class_number(rng),
        kana=pool[rng.integers(len(pool))],
        serial=random_serial(rng),
        color=str(color),
    )
