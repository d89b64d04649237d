#!/usr/bin/python3
"""Prints what the Python package costs over the C ABI: the overhead of Reader.recognize over a C program's
call per image (target <= 50 us), and the throughput of 8 Python threads against 1 (target >= 0.8 x 8).
Figures only, no verdict on timing; run from the repository (needs a C compiler for the C side):
    python/bench_overhead.py --build build/release [--seconds 5] [--rounds 150]
Without --build it uses the installed package's own core and engine (and skips the scripted-engine rows).

Each row runs three callers on the same image in the same thread: a C program (bench_overhead_harness.c: the
recognition call, reading every plate and copying its texts, freeing the list), the same calls made by hand
through ctypes, and Reader.recognize. A round gives each caller a few calls in a row, the order of the callers
changing from round to round. Under the last two callers the recognition call is a C stand-in that times
itself, so that each call's time outside the recognition call is known. The overhead is the median of
Reader.recognize's time outside the call less the C program's; the median difference of their whole calls in
the same round, with its 95 % interval, checks it."""
import argparse
import ctypes
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]  # for the sample scene and the C header
HARNESS_SOURCE = Path(__file__).resolve().parent / "bench_overhead_harness.c"

# Three plates with every area and 4 serial glyphs each, answered at no cost by the scripted test engine, so
# that the per-image overhead is not lost in the engine's milliseconds.
THREE_PLATES = "count 3\n" + "".join(f"""header {s} {100 + 300 * s} 80 200 100 180 90
attrs {s} 4 6 2 0 0
cand {s} 0 17 0.9 10 10 60 30
cand {s} 1 12 0.85 80 10 30 30
cand {s} 2 3 0.8 120 10 30 30
cand {s} 3 5 0.9 10 55 25 25
cand {s} 4 2 0.95 50 50 30 40
cand {s} 5 0 0.93 85 50 30 40
cand {s} 6 1 0.92 120 50 30 40
cand {s} 7 5 0.91 155 50 30 40
""" for s in range(3))

# Calls of one caller in a row within a round (each row has rounds x this many calls of each caller).
CALLS_A_BLOCK = 3

# Bytes written between calls in the rows "after memory traffic": more than this machine's caches hold.
TRAFFIC_BYTES = 64 << 20


def build_harness(library_path, folder):
    """Compiles the C side against the repository's header and the core library already loaded."""
    compiler = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc")
    if not compiler:
        sys.exit("bench_overhead.py: no C compiler (cc) for the C side of the comparison")
    library_dir = os.path.dirname(library_path)
    harness = os.path.join(folder, "bench_overhead_harness.so")
    subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-I", str(REPOSITORY / "include"), str(HARNESS_SOURCE),
                    "-o", harness, f"-L{library_dir}", f"-l:{os.path.basename(library_path)}",
                    f"-Wl,-rpath,{library_dir}"], check=True)
    return ctypes.CDLL(harness)


class Callers:
    """The three callers of one image, and the timed stand-ins put in place of the library's recognition
    calls (before any Reader exists, so that whatever the package binds is the stand-in)."""

    def __init__(self, qorvax, harness):
        from qorvax import _abi
        self.abi = _abi
        self.library = qorvax.load_library()
        self.harness = harness
        harness.bench_last_call_ns.restype = ctypes.c_int64
        harness.bench_last_call_ns.argtypes = []
        harness.bench_c_image.restype = ctypes.c_int
        harness.bench_c_image.argtypes = [ctypes.c_char_p, ctypes.c_int64, ctypes.POINTER(_abi.Frame),
                                          ctypes.POINTER(_abi.RecognitionOptions), ctypes.POINTER(ctypes.c_int64),
                                          ctypes.POINTER(ctypes.c_int64)]
        for name in ("qvx_recognize", "qvx_recognize_frame"):
            stand_in = getattr(harness, name.replace("qvx_", "bench_timed_"))
            real = getattr(self.library, name)
            stand_in.restype, stand_in.argtypes = real.restype, real.argtypes
            setattr(self.library, name, stand_in)
        self.options = _abi.RecognitionOptions(ctypes.sizeof(_abi.RecognitionOptions))

    def frame_of(self, data):
        from qorvax import images
        return images.frame_of(data) if hasattr(data, "__array_interface__") else (None, None)

    def c_program(self, data):
        """() -> (call ns, total ns) of the C program on data."""
        frame, pixels = self.frame_of(data)
        encoded = None if frame is not None else data
        frame_ref = ctypes.byref(frame) if frame is not None else None
        call, total = ctypes.c_int64(), ctypes.c_int64()
        arguments = (encoded, len(encoded) if encoded is not None else 0, frame_ref, ctypes.byref(self.options),
                     ctypes.byref(call), ctypes.byref(total))
        c_image = self.harness.bench_c_image

        def run():
            if c_image(*arguments) < 0:
                raise RuntimeError(f"the C program failed: {self.library.qvx_last_error()}")
            return call.value, total.value
        run.pixels = pixels
        return run

    def by_hand(self, data):
        """() -> (call ns, total ns) of the C calls made by hand through ctypes, arguments made beforehand:
        recognise, count, time, every plate with its texts as bytes and its numbers, free."""
        abi, library = self.abi, self.library
        frame, pixels = self.frame_of(data)
        options_ref = ctypes.byref(self.options)
        out = ctypes.c_void_p()
        out_ref = ctypes.byref(out)
        count, milliseconds, plate = ctypes.c_int32(), ctypes.c_int32(), abi.Plate()
        count_ref, milliseconds_ref, plate_ref = ctypes.byref(count), ctypes.byref(milliseconds), ctypes.byref(plate)
        plate_size = ctypes.sizeof(abi.Plate)
        last_call_ns = self.harness.bench_last_call_ns
        clock = time.perf_counter_ns
        if frame is not None:
            frame_ref = ctypes.byref(frame)
            call = lambda: library.qvx_recognize_frame(frame_ref, b"", options_ref, out_ref)  # noqa: E731
        else:
            call = lambda: library.qvx_recognize(data, len(data), b"", options_ref, out_ref)  # noqa: E731

        def run():
            start = clock()
            if call() != 0:
                raise RuntimeError(library.qvx_last_error())
            library.qvx_results_count(out, count_ref)
            library.qvx_results_processing_time(out, milliseconds_ref)
            plates = []
            for index in range(count.value):
                library.qvx_results_get_plate(out, index, plate_ref, plate_size)
                plates.append((plate.plate_number, plate.area_plates[:], plate.character_rect[:], plate.conf,
                               plate.area_confidences[:], plate.rect[:]))
            library.qvx_results_free(out)
            total = clock() - start
            return last_call_ns(), total
        run.pixels = pixels
        return run

    def package(self, reader, data):
        """() -> (call ns, total ns) of reader.recognize(data)."""
        last_call_ns = self.harness.bench_last_call_ns
        clock = time.perf_counter_ns
        recognize = reader.recognize

        def run():
            start = clock()
            recognize(data)
            total = clock() - start
            return last_call_ns(), total
        return run


def median_interval(values):
    """(median, low, high): the median and its distribution-free 95 % interval from the order statistics."""
    ordered = sorted(values)
    n = len(ordered)
    half_width = 1.96 * math.sqrt(n) / 2
    low = max(0, math.floor(n / 2 - half_width))
    high = min(n - 1, math.ceil(n / 2 + half_width))
    return statistics.median(ordered), ordered[low], ordered[high]


def overhead_row(callers, reader, data, rounds, label, before_each=None):
    """Runs the three callers in turn for `rounds` rounds and prints the row."""
    plates = len(reader.recognize(data))
    assert plates > 0, f"{label}: no plate found, nothing to measure"
    runs = {"C": callers.c_program(data), "ctypes": callers.by_hand(data), "package": callers.package(reader, data)}
    outside = {name: [] for name in runs}
    inside = {name: [] for name in runs}
    whole = {name: [] for name in runs}
    names = list(runs)
    for round_index in range(rounds):
        for name in names[round_index % 3:] + names[:round_index % 3]:
            # A block of calls in a row, as a loop over images makes them; the first call of a block follows
            # another caller's and is not counted.
            for call_index in range(CALLS_A_BLOCK + 1):
                if before_each is not None:
                    before_each()
                call_ns, total_ns = runs[name]()
                if call_ns <= 0 or call_ns > total_ns:
                    raise RuntimeError(f"{label}: the timed stand-in did not run under {name}")
                if call_index > 0:
                    outside[name].append((total_ns - call_ns) / 1000)
                    inside[name].append(call_ns / 1000)
                    whole[name].append(total_ns / 1000)
    c_out, py_out, hand_out = (statistics.median(outside[n]) for n in ("C", "package", "ctypes"))
    # Differences of calls in the same place of the same round.
    difference, low, high = median_interval([p - c for p, c in zip(whole["package"], whole["C"])])
    slower, slower_low, slower_high = median_interval([p - c for p, c in zip(inside["package"], inside["C"])])
    calls = len(whole["C"])
    print(f"{label} ({plates} plates, {calls} calls of each; call {statistics.median(whole['C']) / 1000:.2f} ms):")
    print(f"  outside the recognition call: Reader.recognize {py_out:.1f} us, by hand through ctypes "
          f"{hand_out:.1f} us, C program {c_out:.1f} us")
    print(f"  overhead of Reader.recognize over the C program: {py_out - c_out:.1f} us per image "
          f"(target <= 50 us); over the calls by hand through ctypes: {py_out - hand_out:.1f} us")
    print(f"  check, whole calls paired by round: Reader.recognize - C program = {difference:.1f} us "
          f"(95 % interval {low:.1f} to {high:.1f}), of which {slower:.1f} us inside the recognition call "
          f"(95 % interval {slower_low:.1f} to {slower_high:.1f}), slowed by what ran between the calls")


def throughput(make_call, threads, seconds):
    """Calls a second over `seconds` from `threads` Python threads, each with its own make_call(), and the
    cores kept busy meanwhile."""
    counts = [0] * threads
    stop = time.perf_counter() + seconds
    start_line = threading.Barrier(threads + 1)

    def work(slot):
        function = make_call()
        start_line.wait()
        done = 0
        while time.perf_counter() < stop:
            function()
            done += 1
        counts[slot] = done

    workers = [threading.Thread(target=work, args=(slot,)) for slot in range(threads)]
    for worker in workers:
        worker.start()
    cpu_before, wall_before = time.process_time(), time.perf_counter()
    start_line.wait()
    for worker in workers:
        worker.join()
    wall = time.perf_counter() - wall_before
    return sum(counts) / wall, (time.process_time() - cpu_before) / wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", help="CMake build folder (its lib/ and test-engines/)")
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each throughput run")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=150, help="rounds of each shipped-engine row")
    args = parser.parse_args()
    here = Path(__file__).resolve().parent
    if args.build:
        os.environ["QORVAX_LIBRARY"] = str(Path(args.build).resolve() / "lib")
        sys.path.insert(0, str(here))
    else:  # the installed package, not the source folder beside this script
        sys.path = [p for p in sys.path if Path(p or ".").resolve() != here]
    import cv2
    import numpy
    import qorvax

    scene = (REPOSITORY / "eval" / "samples" / "scene_00002.jpg").read_bytes()
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs; qorvax from {qorvax.__file__}")
    qorvax.load_library()
    with tempfile.TemporaryDirectory() as scratch:
        callers = Callers(qorvax, build_harness(qorvax._library.loaded_library_path(), scratch))
        if args.build:
            Path(scratch, "three.script").write_text(THREE_PLATES)
            scripted = qorvax.Reader(engine_root=Path(args.build) / "test-engines" / "full", model_dir=scratch,
                                     models=["three.script"])
            small = cv2.imencode(".png", cv2.resize(cv2.imdecode(numpy.frombuffer(scene, numpy.uint8),
                                                                 cv2.IMREAD_COLOR), (160, 90)))[1].tobytes()
            overhead_row(callers, scripted, small, 20 * args.rounds, "zero-cost scripted engine, 160x90 PNG")
            traffic = numpy.zeros(TRAFFIC_BYTES, numpy.uint8)
            overhead_row(callers, scripted, small, args.rounds // 2,
                         f"zero-cost scripted engine, 160x90 PNG, {TRAFFIC_BYTES >> 20} MB written before each call",
                         before_each=lambda: numpy.add(traffic, 1, out=traffic))
        reader = qorvax.Reader()
        overhead_row(callers, reader, scene, args.rounds, "shipped engine, 1280x720 sample scene, bytes")
        overhead_row(callers, reader, cv2.imdecode(numpy.frombuffer(scene, numpy.uint8), cv2.IMREAD_COLOR),
                     args.rounds, "shipped engine, 1280x720 sample scene, BGR array")

        def python_call():
            return lambda: reader.recognize(scene)

        def bare():
            return callers.c_program(scene)

        one, one_cores = throughput(python_call, 1, args.seconds)
        many, many_cores = throughput(python_call, args.threads, args.seconds)
        print(f"throughput Reader.recognize: 1 thread {one:.1f}/s ({one_cores:.1f} cores busy), {args.threads} "
              f"threads {many:.1f}/s ({many_cores:.1f} cores busy) = {many / (one * args.threads):.2f} x "
              f"{args.threads} x one thread (target >= 0.8)")
        bare_one, _ = throughput(bare, 1, args.seconds)
        bare_many, bare_cores = throughput(bare, args.threads, args.seconds)
        print(f"for comparison, the C program called through ctypes: 1 thread {bare_one:.1f}/s, {args.threads} "
              f"threads {bare_many:.1f}/s ({bare_cores:.1f} cores busy) = {bare_many / (bare_one * args.threads):.2f}"
              f" x {args.threads} x one thread")


if __name__ == "__main__":
    main()
