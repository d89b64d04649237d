"""Japanese fonts for plate rendering, split into a training set and a held-out test set.

The split is by font family (glyph origin), not by file: fonts that share glyph outlines (IPA and its
Takao fork; M+ and everything built from it such as MigMix, Migu, VL Gothic, Ume and UmePlus) all sit
on the training side, and the test side holds families whose outlines appear nowhere in training
(Source Han / Noto Sans CJK, the Motoya fonts, Sawarabi). An evaluation on TEST fonts therefore
measures how a model trained on TRAIN fonts reads letter shapes it has never seen.
"""

import functools
import os
from dataclasses import dataclass

import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_ROOT = "/usr/share/fonts"

# Size at which glyph masks are rasterised before they are scaled into plate layout boxes.
MASK_PX = 160


@dataclass(frozen=True)
class FontFace:
    name: str       # short stable name, used in ground truth
    path: str       # relative to FONT_ROOT
    family: str     # glyph origin; TRAIN and TEST never share one
    index: int = 0  # face index inside a .ttc collection

    @property
    def file(self):
        return os.path.join(FONT_ROOT, self.path)


TRAIN_FONTS = [
    FontFace("ipa-gothic", "opentype/ipafont-gothic/ipag.ttf", "ipa"),
    FontFace("ipa-pgothic", "opentype/ipafont-gothic/ipagp.ttf", "ipa"),
    FontFace("ipaex-gothic", "opentype/ipaexfont-gothic/ipaexg.ttf", "ipa"),
    FontFace("ipa-mincho", "opentype/ipafont-mincho/ipam.ttf", "ipa"),
    FontFace("ipaex-mincho", "opentype/ipaexfont-mincho/ipaexm.ttf", "ipa"),
    FontFace("takao-gothic", "truetype/takao-gothic/TakaoGothic.ttf", "ipa"),
    FontFace("ume-gothic", "truetype/horai-umefont/ume-tgo4.ttf", "mplus"),
    FontFace("ume-gothic-o5", "truetype/horai-umefont/ume-tgo5.ttf", "mplus"),
    FontFace("ume-gothic-c5", "truetype/horai-umefont/ume-tgc5.ttf", "mplus"),
    FontFace("ume-ui-gothic-o5", "truetype/horai-umefont/ume-ugo5.ttf", "mplus"),
    FontFace("umeplus-gothic", "truetype/umeplus/umeplus-gothic.ttf", "mplus"),
    FontFace("migmix-1p-bold", "truetype/migmix/migmix-1p-bold.ttf", "mplus"),
    FontFace("migmix-2p-regular", "truetype/migmix/migmix-2p-regular.ttf", "mplus"),
    FontFace("migu-1c-bold", "truetype/migmix/migu-1c-bold.ttf", "mplus"),
    FontFace("migu-1p-regular", "truetype/migmix/migu-1p-regular.ttf", "mplus"),
    FontFace("vl-gothic", "truetype/vlgothic/VL-Gothic-Regular.ttf", "mplus"),
    FontFace("mplus1-medium", "opentype/mplus/Mplus1-Medium.otf", "mplus"),
    FontFace("mplus1-bold", "opentype/mplus/Mplus1-Bold.otf", "mplus"),
    FontFace("mplus1-black", "opentype/mplus/Mplus1-Black.otf", "mplus"),
    FontFace("konatu", "truetype/konatu/Konatu.ttf", "konatu"),
    FontFace("hanazono-mincho", "truetype/hanazono/HanaMinA.ttf", "hanazono"),
    FontFace("seto", "truetype/seto/setofont.ttf", "seto"),
]

TEST_FONTS = [
    FontFace("noto-sans-jp-regular", "opentype/noto/NotoSansCJK-Regular.ttc", "source-han", 0),
    FontFace("noto-sans-jp-bold", "opentype/noto/NotoSansCJK-Bold.ttc", "source-han", 0),
    FontFace("motoya-cedar", "truetype/motoya-l-cedar/MTLc3m.ttf", "motoya"),
    FontFace("motoya-maruberi", "truetype/motoya-l-maruberi/MTLmr3m.ttf", "motoya"),
    FontFace("sawarabi-gothic", "truetype/sawarabi-gothic/sawarabi-gothic-medium.ttf", "sawarabi"),
]

SPLITS = {"train": TRAIN_FONTS, "test": TEST_FONTS}

# Debian packages that provide the fonts above (kept in the project's dependency script too).
DEBIAN_PACKAGES = [
    "fonts-ipafont-gothic", "fonts-ipafont-mincho", "fonts-ipaexfont-gothic", "fonts-ipaexfont-mincho",
    "fonts-takao-gothic", "fonts-horai-umefont", "fonts-umeplus", "fonts-migmix", "fonts-vlgothic",
    "fonts-mplus", "fonts-konatu", "fonts-hanazono", "fonts-seto",
    "fonts-noto-cjk", "fonts-motoya-l-cedar", "fonts-motoya-l-maruberi", "fonts-sawarabi-gothic",
]

assert not ({f.family for f in TRAIN_FONTS} & {f.family for f in TEST_FONTS}), "font split leaks a family"


def available(split):
    """Installed fonts of one split ("train" or "test"), in table order."""
    faces = [f for f in SPLITS[split] if os.path.exists(f.file)]
    if not faces:
        raise RuntimeError(f"no {split} fonts installed (Debian packages: {' '.join(DEBIAN_PACKAGES)})")
    return faces


def by_name(name):
    for face in TRAIN_FONTS + TEST_FONTS:
        if face.name == name:
            return face
    raise KeyError(name)


def split_of(face):
    """"train" or "test"; a glyph source that is not a font (the plate lettering) names its own split."""
    own = getattr(face, "split", None)
    if own is not None:
        return own
    return "train" if face in TRAIN_FONTS else "test"


# Share of plates drawn in the plate lettering, per split. Test plates stay in held-out fonts by default.
LETTERING_SHARE = {"train": 0.5, "test": 0.0}


def glyph_source(rng, split, faces=None, lettering_share=None):
    """The glyph source of one plate: the plate lettering (a fresh lettering.Lettering style) with
    probability `lettering_share` (LETTERING_SHARE[split] when None), else one of `faces` (the installed
    fonts of `split` when None). With a share of 0 it draws exactly what `faces[rng.integers(len(faces))]`
    draws, so scenes made before the lettering existed stay the same."""
    faces = faces or available(split)
    share = LETTERING_SHARE[split] if lettering_share is None else lettering_share
    if share > 0 and rng.random() < share:
        from .lettering import Lettering  # the lettering is built on this module's fonts
        return Lettering.random(rng)
    return faces[rng.integers(len(faces))]


@functools.lru_cache(maxsize=64)
def _truetype(face):
    return ImageFont.truetype(face.file, MASK_PX, index=face.index)


def _raw_mask(face, ch):
    font = _truetype(face)
    left, top, right, bottom = font.getbbox(ch)
    w, h = max(1, right - left), max(1, bottom - top)
    img = Image.new("L", (w + 8, h + 8), 0)
    ImageDraw.Draw(img).text((4 - left, 4 - top), ch, fill=255, font=font)
    return np.asarray(img)


@functools.lru_cache(maxsize=8)
def _notdef(face):
    # A code point no Japanese font maps: whatever the font draws for it is its "missing glyph".
    return _raw_mask(face, "\U0010fffd").tobytes()


@functools.lru_cache(maxsize=20000)
def glyph_mask(face, ch):
    """Ink of one character as a tightly cropped uint8 mask (0..255), or None when the font lacks it."""
    try:
        raw = _raw_mask(face, ch)
        missing = raw.tobytes() == _notdef(face)
    except OSError:  # a few fonts carry hinting code FreeType rejects for some glyphs
        return None
    if missing:
        return None
    ys, xs = np.nonzero(raw > 24)
    if len(xs) == 0:
        return None
    crop = raw[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    crop.setflags(write=False)
    return crop


def covers(face, text):
    return all(glyph_mask(face, ch) is not None for ch in text)


def mask_for(face, ch, split_faces):
    """Glyph of `ch` from `face`, falling back to the first font of the same split that has it."""
    m = glyph_mask(face, ch)
    if m is not None:
        return m
    for other in split_faces:
        m = glyph_mask(other, ch)
        if m is not None:
            return m
    raise ValueError(f"no font of the split draws {ch!r}")
