"""velcor.dask.convert_many over 200 small GIFs on a LocalCluster of 2 worker processes
against 1, and its cost per task beside velcor-cli -j 2 on the same files, in one run.

Times are wall-clock (the workers are other processes). Overhead per task is the time a task
costs beyond the conversion itself: (workers x wall time - in-process conversion time) / files.
Exits 1 when two workers do not give at least GOAL times the throughput of one."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from distributed import Client, LocalCluster

import velcor
from velcor.dask import convert_many

FILES = 200
GOAL = 1.6
SMALL = ["muybridge.gif", "sprite-64x64x120.gif", "hat.gif", "bricks-dither.gif"]


def make_gifs(corpus, folder):
    sources = [corpus / name for name in SMALL if (corpus / name).exists()]
    paths = []
    for index in range(FILES):
        source = sources[index % len(sources)]
        path = folder / f"{index:03d}-{source.name}"
        shutil.copyfile(source, path)
        paths.append(path)
    return paths


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def in_process(paths, out_dir):
    for path in paths:
        velcor.convert(path, out_dir / velcor.sheet_name(path))


def on_cluster(workers, paths, out_dir):
    with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=":0") as cluster, \
            Client(cluster) as client:
        convert_many(paths[:20], out_dir, client=client)  # the workers import and warm up
        best = float("inf")
        for _ in range(3):
            results = []
            best = min(best, timed(lambda: results.extend(convert_many(paths, out_dir, client=client))))
            assert all(result["ok"] for result in results)
        return best


def with_cli(cli, jobs, paths, out_dir):
    command = [cli, "convert", "-q", "-f", "-j", str(jobs), "--out-dir", str(out_dir), *map(str, paths)]
    return min(timed(lambda: subprocess.run(command, check=True)) for _ in range(3))


def main(build, corpus):
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "gifs").mkdir()
        (work / "out").mkdir()
        paths = make_gifs(corpus, work / "gifs")
        cli = str(build / "cli" / "velcor-cli")
        in_process(paths, work / "out")  # file cache
        serial = min(timed(lambda: in_process(paths, work / "out")) for _ in range(3))
        one = on_cluster(1, paths, work / "out")
        two = on_cluster(2, paths, work / "out")
        cli_two = with_cli(cli, 2, paths, work / "out")

    def row(name, seconds, workers):
        per_file = seconds / FILES * 1000
        overhead = (workers * seconds - serial) / FILES * 1000
        print(f"{name:<34} {seconds:7.2f}s {per_file:8.2f}ms {overhead:10.2f}ms")

    print(f"{FILES} small GIFs; load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"{'':<34} {'wall':>8} {'per file':>10} {'overhead/task':>12}")
    row("velcor.convert in one process", serial, 1)
    row("convert_many, LocalCluster 1 worker", one, 1)
    row("convert_many, LocalCluster 2 workers", two, 2)
    row("velcor-cli -j 2", cli_two, 2)
    speedup = one / two
    print(f"2 workers against 1: {speedup:.2f}x throughput; goal at least {GOAL}x: "
          + ("met" if speedup >= GOAL else "missed"))
    return 0 if speedup >= GOAL else 1


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))
