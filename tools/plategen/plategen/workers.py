"""Worker process pools for drawing and scoring in parallel, started clean.

A forked worker inherits the parent's memory but not its threads: once OpenCV's thread pool has run in the
parent, a lock one of its threads held at the fork stays locked in the child, and the child's first
parallel OpenCV call can wait forever. Spawned workers start a fresh interpreter and never share that state.
"""

import multiprocessing


def worker_pool(jobs):
    """A pool of `jobs` freshly spawned worker processes; use it as a context manager."""
    return multiprocessing.get_context("spawn").Pool(jobs)
