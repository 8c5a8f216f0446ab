"""velcor.frames(path, composed=True) against Pillow (ImageSequence frames converted to RGBA
numpy arrays) on every corpus file, in one run. Prints the best wall-clock and processor time
of each and their ratios; exits 1 when velcor is not at least GOAL times faster (wall clock)
on some file. velcor decodes large frames two at a time, which shortens the wall clock but
not the processor time."""

import pathlib
import sys
import time

import numpy
from PIL import Image, ImageSequence

import velcor

GOAL = 3.0


def pillow_frames(path):
    with Image.open(path) as picture:
        frames = [numpy.asarray(frame.convert("RGBA")) for frame in ImageSequence.Iterator(picture)]
        return frames


def velcor_frames(path):
    return velcor.frames(path, composed=True)[0]


def best_times(function, path, runs):
    """The least wall-clock and the least processor time (this process, all its threads) of
    runs calls: the best of several keeps out the spells when a shared machine was busy."""
    wall = cpu = float("inf")
    for _ in range(runs):
        start_wall, start_cpu = time.perf_counter(), time.process_time()
        function(path)
        wall = min(wall, time.perf_counter() - start_wall)
        cpu = min(cpu, time.process_time() - start_cpu)
    return wall, cpu


def main(files):
    print(f"{'file':<28} {'frames':>6} {'velcor':>10} {'pillow':>10} {'ratio':>7} {'cpu':>10} {'cpu':>10} {'ratio':>7}")
    missed = []
    for path in files:
        count = len(velcor_frames(path))
        # Fewer runs for the slow files; the best of them is what is compared.
        runs = 3 if path.stat().st_size > 1_000_000 else 7
        ours, our_cpu = best_times(velcor_frames, path, runs)
        theirs, their_cpu = best_times(pillow_frames, path, runs)
        ratio = theirs / ours
        print(f"{path.name:<28} {count:6d} {ours * 1000:8.1f}ms {theirs * 1000:8.1f}ms {ratio:6.1f}x "
              f"{our_cpu * 1000:8.1f}ms {their_cpu * 1000:8.1f}ms {their_cpu / our_cpu:6.1f}x")
        if ratio < GOAL:
            missed.append(path.name)
    print(f"goal: at least {GOAL:.0f}x on every file: " + ("met" if not missed else "missed on " + ", ".join(missed)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main([pathlib.Path(p) for p in sys.argv[1:]]))
