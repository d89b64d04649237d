"""Names for the engine's class indexes (regions.txt, kana.txt, car_colors.txt of a model folder: line k names
class k) and the display text of a plate built from them, as the qorvax tool prints them."""
import os
from dataclasses import dataclass, field
from typing import Mapping, Optional, Tuple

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
    # The names of the regions and kana by their index texts ("0", "1", ...): one dictionary lookup a plate.
    region_names: Mapping[str, Optional[str]] = field(init=False, repr=False, compare=False)
    kana_names: Mapping[str, Optional[str]] = field(init=False, repr=False, compare=False)

    def __post_init__(self):
        object.__setattr__(self, "region_names", _names_by_index_text(self.regions))
        object.__setattr__(self, "kana_names", _names_by_index_text(self.kana))

    @classmethod
    def load(cls, folder):
        """Reads whichever of regions.txt, kana.txt and car_colors.txt exist in folder."""
        return cls(*(_read_table(os.path.join(folder, name))
                     for name in ("regions.txt", "kana.txt", "car_colors.txt")))

    def any_plate_table(self):
        return self.regions is not None or self.kana is not None


def _names_by_index_text(table):
    return {str(index): name or None for index, name in enumerate(table)} if table is not None else {}


def name_of(names, table, index_text):
    """label_name through the lookup of a table's index texts (names), which answers the texts that the
    engine writes; other texts ("007") take the long way."""
    name = names.get(index_text, _UNLISTED)
    return label_name(table, index_text) if name is _UNLISTED else name


_UNLISTED = object()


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
    return " ".join(filter(None, (region, class_number, kana, serial_layout(serial))))
