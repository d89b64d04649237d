#!/usr/bin/python3
"""Prints what the Python package costs over the C ABI: the overhead of Reader.recognize over the bare
qvx_recognize call per image (target <= 50 us), and the throughput of 8 Python threads against 1 (target
>= 0.8 x 8). Figures only, no verdict on timing; run from the repository:
    python/bench_overhead.py --build build/release [--seconds 5]
Without --build it uses the installed package's own core and engine (and skips the scripted-engine rows)."""
import argparse
import ctypes
import os
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]  # for the sample scene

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


def per_call_us(function, rounds, repeat):
    """Median over `repeat` runs of the mean microseconds of `rounds` calls."""
    runs = []
    for _ in range(repeat):
        start = time.perf_counter_ns()
        for _ in range(rounds):
            function()
        runs.append((time.perf_counter_ns() - start) / rounds / 1000)
    return statistics.median(runs)


def interleaved_us(first, second, rounds, repeat):
    """Medians of both, measured in alternation so that a change of machine load hits both alike."""
    a, b = [], []
    for _ in range(repeat):
        a.append(per_call_us(first, rounds, 1))
        b.append(per_call_us(second, rounds, 1))
    return statistics.median(a), statistics.median(b)


def bare_call(library, data):
    """qvx_recognize and qvx_results_free through ctypes with every argument made beforehand."""
    from qorvax import _abi
    options = _abi.RecognitionOptions(ctypes.sizeof(_abi.RecognitionOptions))
    out = ctypes.c_void_p()
    options_ref, out_ref = ctypes.byref(options), ctypes.byref(out)

    def call():
        if library.qvx_recognize(data, len(data), b"", options_ref, out_ref) != 0:
            raise RuntimeError(library.qvx_last_error())
        library.qvx_results_free(out)
    return call


def paired_overhead_us(library, call, name, calls):
    """Median microseconds per call of `call` spent outside the C function `name`: each call timed whole and
    the C function inside it timed alone, so that the engine's own variation cancels out call by call."""
    native_function = getattr(library, name)
    inside = [0]

    def timed(*args):
        start = time.perf_counter_ns()
        status = native_function(*args)
        inside[0] = time.perf_counter_ns() - start
        return status

    setattr(library, name, timed)
    try:
        overheads = []
        for _ in range(calls):
            start = time.perf_counter_ns()
            call()
            overheads.append((time.perf_counter_ns() - start - inside[0]) / 1000)
    finally:
        setattr(library, name, native_function)
    return statistics.median(overheads)


def overhead_row(qorvax, reader, data, calls, label):
    library = qorvax.load_library()
    plates = len(reader.recognize(data))
    assert plates > 0, f"{label}: no plate found, nothing to measure"
    name = "qvx_recognize_frame" if hasattr(data, "__array_interface__") else "qvx_recognize"
    overhead = paired_overhead_us(library, lambda: reader.recognize(data), name, calls)
    print(f"{label} ({plates} plates): Reader.recognize spends {overhead:.1f} us per image outside {name} "
          f"(target <= 50 us)")


def subtracted_overhead_row(qorvax, reader, data, rounds, repeat, label):
    """The same from the other side: Reader.recognize against the bare call, both timed in alternation."""
    library = qorvax.load_library()
    python_us, bare_us = interleaved_us(lambda: reader.recognize(data), bare_call(library, data), rounds, repeat)
    dispatch_us = per_call_us(library.qvx_abi_version, 20000, 5)
    print(f"{label}: Reader.recognize {python_us:.1f} us - bare qvx_recognize {bare_us:.1f} us + one ctypes "
          f"dispatch {dispatch_us:.2f} us = {python_us - bare_us + dispatch_us:.1f} us per image")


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
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs")
    if args.build:
        with tempfile.TemporaryDirectory() as models:
            Path(models, "three.script").write_text(THREE_PLATES)
            scripted = qorvax.Reader(engine_root=Path(args.build) / "test-engines" / "full", model_dir=models,
                                     models=["three.script"])
            small = cv2.imencode(".png", cv2.resize(cv2.imdecode(numpy.frombuffer(scene, numpy.uint8),
                                                                 cv2.IMREAD_COLOR), (160, 90)))[1].tobytes()
            overhead_row(qorvax, scripted, small, 20000, "zero-cost scripted engine, 160x90 PNG")
            subtracted_overhead_row(qorvax, scripted, small, 2000, 15, "zero-cost scripted engine, 160x90 PNG")
    reader = qorvax.Reader()
    overhead_row(qorvax, reader, scene, 300, "shipped engine, 1280x720 sample scene, bytes")
    overhead_row(qorvax, reader, cv2.imdecode(numpy.frombuffer(scene, numpy.uint8), cv2.IMREAD_COLOR), 300,
                 "shipped engine, 1280x720 sample scene, BGR array")

    def python_call():
        return lambda: reader.recognize(scene)

    def bare():
        return bare_call(qorvax.load_library(), scene)

    one, one_cores = throughput(python_call, 1, args.seconds)
    many, many_cores = throughput(python_call, args.threads, args.seconds)
    print(f"throughput Reader.recognize: 1 thread {one:.1f}/s ({one_cores:.1f} cores busy), {args.threads} threads "
          f"{many:.1f}/s ({many_cores:.1f} cores busy) = {many / (one * args.threads):.2f} x {args.threads} x one "
          f"thread (target >= 0.8)")
    bare_one, _ = throughput(bare, 1, args.seconds)
    bare_many, bare_cores = throughput(bare, args.threads, args.seconds)
    print(f"for comparison, bare qvx_recognize through ctypes: 1 thread {bare_one:.1f}/s, {args.threads} threads "
          f"{bare_many:.1f}/s ({bare_cores:.1f} cores busy) = {bare_many / (bare_one * args.threads):.2f} x "
          f"{args.threads} x one thread")


if __name__ == "__main__":
    main()
