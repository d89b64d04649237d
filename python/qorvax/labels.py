"""Names for the engine's class indexes (regions.txt, kana.txt, car_colors.txt of a model folder: line k names
class k) and the display text of a plate built from them, as the qorvax tool prints them."""
import os
from dataclasses import dataclass
from typing import Optional, Tuple

_DOT = "\u30fb"  # ・ stands for a leading zero of a serial number


def _read_table(path):
    try:
        with open(path, encoding="utf-8", newline="") as table:
            return tuple(line.rstrip("\n").removesuffix("\r") for line in table)
    except OSError:
        return None


@dataclass(frozen=True)
class LabelTables:
    """The label tables of a folder; a table is None when its file is missing."""

    regions: Optional[Tuple[str, ...]] = None
    kana: Optional[Tuple[str, ...]] = None
    car_colors: Optional[Tuple[str, ...]] = None

    @classmethod
    def load(cls, folder):
        """Reads whichever of regions.txt, kana.txt and car_colors.txt exist in folder."""
        return cls(*(_read_table(os.path.join(folder, name))
                     for name in ("regions.txt", "kana.txt", "car_colors.txt")))

    def any_plate_table(self):
        return self.regions is not None or self.kana is not None


def label_name(table, index_text):
    """The name for a decimal class-index text, or None when the table lacks it (or the text is no index)."""
    if table is None or not index_text.isascii() or not index_text.isdigit():
        return None
    index = int(index_text)
    return table[index] or None if index < len(table) else None


def serial_layout(serial):
    """A four-digit serial number as plates show it: "20-15", leading zeros as dots ("・・12")."""
    if len(serial) != 4 or not serial.isascii() or not serial.isdigit():
        return serial
    leading_zeros = min(len(serial) - len(serial.lstrip("0")), 3)
    if leading_zeros == 0:
        return f"{serial[:2]}-{serial[2:]}"
    return _DOT * leading_zeros + serial[leading_zeros:]


def display_text(region, class_number, kana, serial):
    """"品川 333 む 20-15" from the area texts, with names in place of the region and kana indexes where known."""
    parts = (region, class_number, kana, serial_layout(serial))
    return " ".join(part for part in parts if part)
