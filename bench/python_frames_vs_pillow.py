"""velcor.frames(path, composed=True) against Pillow (ImageSequence frames converted to RGBA
numpy arrays) on every corpus file, in one run. Prints the best processor time of each and
the ratio;
exits 1 when velcor is not at least GOAL times faster on some file."""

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


def best_time(function, path, runs):
    """The least processor time (this process, all its threads) of runs calls: on a shared
    machine, waiting for a processor would otherwise count as work."""
    best = float("inf")
    for _ in range(runs):
        start = time.process_time()
        function(path)
        best = min(best, time.process_time() - start)
    return best


def main(files):
    print(f"{'file':<28} {'frames':>6} {'velcor':>10} {'pillow':>10} {'ratio':>7}")
    missed = []
    for path in files:
        count = len(velcor_frames(path))
        # Fewer runs for the slow files; the best of them is what is compared.
        runs = 3 if path.stat().st_size > 1_000_000 else 7
        ours = best_time(velcor_frames, path, runs)
        theirs = best_time(pillow_frames, path, runs)
        ratio = theirs / ours
        print(f"{path.name:<28} {count:6d} {ours * 1000:8.1f}ms {theirs * 1000:8.1f}ms {ratio:6.1f}x")
        if ratio < GOAL:
            missed.append(path.name)
    print(f"goal: at least {GOAL:.0f}x on every file: " + ("met" if not missed else "missed on " + ", ".join(missed)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main([pathlib.Path(p) for p in sys.argv[1:]]))
