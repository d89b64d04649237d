"""Eight threads recognising at once read every image as one thread does (the GIL is released in the core)."""
import threading

import cv2


def test_eight_threads_read_as_one(reader, samples):
    images = [path.read_bytes() for path in samples] + [cv2.imread(str(path)) for path in samples]
    expected = [reader.recognize(image) for image in images]
    rounds = 4
    got = [None] * 8
    start = threading.Barrier(8)

    def work(slot):
        start.wait()
        # Each thread starts at another image so that different images overlap.
        order = [(slot + k) % len(images) for k in range(rounds * len(images))]
        got[slot] = [(i, reader.recognize(images[i])) for i in order]

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for readings in got:
        assert len(readings) == rounds * len(images)
        for index, recognition in readings:
            assert recognition == expected[index]
    assert sum(len(e) for e in expected) > 0
