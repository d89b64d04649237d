"""Renders the test videos of `qorvax video` with the project's plate generator (held-out fonts, fixed seed):
cars whose plates drive through the picture one after the other, every frame degraded at random (blur, a small
capture scaled up, sensor noise), written as an MJPEG video and as a folder of PNG frames, with truth.json
naming each pass's four areas as the library reports them and the frames it spans.
Run with Debian's /usr/bin/python3: make_video.py OUT_DIR [--cars N] [--seed S]."""

import argparse
import json
import os
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "plategen"))

from plategen import augment, fonts, random_plate_description, render_plate  # noqa: E402

FRAME_SIZE = (640, 360)
FPS = 25
FRAMES_PER_CAR = 24
EMPTY_FRAMES_BETWEEN = 16
BASE_WIDTH = 80


def background(rng):
    """A road-grey picture with a car body band, the same for the whole video (a fixed camera)."""
    w, h = FRAME_SIZE
    ground = np.empty((h, w, 3), np.uint8)
    ground[:] = rng.integers(70, 110)
    ramp = np.linspace(0, 40, h, dtype=np.float32)[:, None, None]
    ground = np.clip(ground.astype(np.float32) + ramp, 0, 255).astype(np.uint8)
    return cv2.add(ground, rng.integers(0, 12, ground.shape, dtype=np.uint8))


def degrade(frame, rng):
    """What a poor camera makes of a frame, drawn per frame: blur, a smaller capture scaled up, noise."""
    h, w = frame.shape[:2]
    if rng.random() < 0.7:
        frame = cv2.GaussianBlur(frame, (0, 0), rng.uniform(1.0, 2.2))
    if rng.random() < 0.6:
        scale = rng.uniform(0.4, 0.6)
        small = cv2.resize(frame, (max(1, int(w * scale)), max(1, int(h * scale))), interpolation=cv2.INTER_AREA)
        frame = cv2.resize(small, (w, h), interpolation=cv2.INTER_LINEAR)
    noise = rng.normal(0, rng.uniform(8, 22), frame.shape)
    return np.clip(frame.astype(np.float32) + noise, 0, 255).astype(np.uint8)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--cars", type=int, default=2)
    parser.add_argument("--seed", type=int, default=20261225)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    face = fonts.available("test")[0]
    os.makedirs(os.path.join(args.out, "frames"), exist_ok=True)
    writer = cv2.VideoWriter(os.path.join(args.out, "passes.avi"), cv2.VideoWriter_fourcc(*"MJPG"), FPS, FRAME_SIZE)
    if not writer.isOpened():
        sys.exit("cannot write an MJPEG video")
    ground = background(rng)
    truth = []
    index = 0

    def emit(frame):
        nonlocal index
        writer.write(frame)
        cv2.imwrite(os.path.join(args.out, "frames", f"frame_{index:05d}.png"), frame)
        index += 1

    for car in range(args.cars):
        for _ in range(EMPTY_FRAMES_BETWEEN):
            emit(degrade(ground.copy(), rng))
        description = random_plate_description(rng, color="white")
        plate = augment(render_plate(description, face, rng, width=220).image, rng, strength=0.3)
        first = index
        for step in range(FRAMES_PER_CAR):
            # The car comes closer: its plate grows from BASE_WIDTH to BASE_WIDTH + 30 px while it crosses the picture.
            width = int(BASE_WIDTH + 30 * step / (FRAMES_PER_CAR - 1))
            scaled = cv2.resize(plate, (width, width // 2), interpolation=cv2.INTER_AREA)
            x = 40 + step * 14 + car * 10
            y = 150 + step * 2
            frame = ground.copy()
            frame[y:y + scaled.shape[0], x:x + scaled.shape[1]] = scaled
            emit(degrade(frame, rng))
        truth.append({"areas": [str(description.region_index), description.class_number,
                                str(description.kana_index), description.serial_text],
                      "firstFrame": first, "lastFrame": index - 1})
    for _ in range(EMPTY_FRAMES_BETWEEN):
        emit(degrade(ground.copy(), rng))
    writer.release()
    with open(os.path.join(args.out, "truth.json"), "w", encoding="utf-8") as f:
        json.dump({"frames": index, "fps": FPS, "passes": truth}, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
