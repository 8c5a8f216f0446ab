"""velcor.dask.convert_many over 200 small GIFs on a LocalCluster of 2 worker processes
against 1, and its cost per file beside velcor-cli -j 2 on the same files, in one run.

The measurements take turns (1 worker, 2 workers, velcor-cli, each way of making tasks), so a
load that other programs put on the machine falls on all of them alike; the medians are
compared. Each turn starts its cluster anew and warms it up, and only one cluster is up at a
time: an idle cluster's scheduler and workers take processor time of their own. Times are
wall-clock (the workers are other processes). The overhead per file is what a file costs
beyond the conversion itself: (workers x wall time - in-process conversion time) / files. The
processor time that the workers and this process (the client, with the LocalCluster's
scheduler) spend per file is shown too: on a machine that other programs load, it tells what
the wall times cannot.
Every run writes into an empty output folder, as a batch of new GIFs does; the default tasks
are also timed replacing the outputs of the run before, which adds the file system's work of
freeing the old files (on ext4 without a journal, with online discard, a wait for the disk in
every rename).
Exits 1 when two workers do not give at least GOAL times the throughput of one with the
default tasks into empty folders."""

import os
import pathlib
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from distributed import Client, LocalCluster

import velcor
from velcor.dask import convert_many

FILES = 200
GOAL = 1.6
ROUNDS = 9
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


def processor_seconds():
    """Processor time (user and system) of this process so far, all its threads."""
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def timed_on(client, function):
    """Wall time of function, and the processor time it took in the workers and in this
    process (the client and the LocalCluster's scheduler)."""
    workers_before = client.run(processor_seconds)
    here_before = processor_seconds()
    wall = timed(function)
    here = processor_seconds() - here_before
    workers_after = client.run(processor_seconds)
    workers = sum(workers_after[w] - workers_before[w] for w in workers_after)
    return wall, workers, here


def in_process(paths, out_dir):
    for path in paths:
        velcor.convert(path, out_dir / velcor.sheet_name(path))


def on_cluster(client, paths, out_dir, files_per_task):
    results = convert_many(paths, out_dir, client=client, files_per_task=files_per_task)
    assert all(result["ok"] for result in results)


class OutputFolders:
    """A fresh output folder for each run ("new": a batch into an empty folder), or the same
    one every time ("replacing": each run replaces the outputs of the run before, which costs
    the file system freeing the old files' space). Folders are made and removed outside the
    timing."""

    def __init__(self, work):
        self.work = work
        self.made = 0

    def fresh(self):
        self.made += 1
        folder = self.work / f"out-{self.made}"
        folder.mkdir()
        return folder

    def replacing(self):
        folder = self.work / "out"
        folder.mkdir(exist_ok=True)
        return folder

    def done(self, folder):
        if folder.name != "out":
            shutil.rmtree(folder)


def main(build, corpus):
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "gifs").mkdir()
        paths = make_gifs(corpus, work / "gifs")
        folders = OutputFolders(work)
        cli = str(build / "cli" / "velcor-cli")

        def cli_run(out):
            command = [cli, "convert", "-q", "-f", "-j", "2", "--out-dir", str(out),
                       *map(str, paths)]
            return lambda: subprocess.run(command, check=True)

        def timed_into(folder, run):
            """run(out) timed into folder; the folder is removed afterwards."""
            try:
                return run(folder)
            finally:
                folders.done(folder)

        in_process(paths, folders.replacing())  # file cache
        serial = min(timed_into(folders.fresh(), lambda out: timed(lambda: in_process(paths, out)))
                     for _ in range(3))
        clusters = {  # name: (workers, files_per_task, outputs)
            "convert_many, 1 worker": (1, None, "new"),
            "convert_many, 2 workers": (2, None, "new"),
            "1 task a file, 1 worker": (1, 1, "new"),
            "1 task a file, 2 workers": (2, 1, "new"),
            "replacing, 1 worker": (1, None, "replacing"),
            "replacing, 2 workers": (2, None, "replacing"),
        }
        runs = list(clusters) + ["velcor-cli -j 2"]
        measured = {name: [] for name in runs}
        for _ in range(ROUNDS):
            for workers in (1, 2):
                with LocalCluster(n_workers=workers, threads_per_worker=1,
                                  dashboard_address=":0") as cluster, Client(cluster) as client:
                    # The workers import and warm up.
                    timed_into(folders.fresh(), lambda out: on_cluster(client, paths, out, None))
                    for name, (count, each, outputs) in clusters.items():
                        if count != workers:
                            continue
                        folder = folders.fresh() if outputs == "new" else folders.replacing()
                        measured[name].append(timed_into(folder, lambda out: timed_on(
                            client, lambda: on_cluster(client, paths, out, each))))
            measured["velcor-cli -j 2"].append(
                (timed_into(folders.fresh(), lambda out: timed(cli_run(out))), None, None))
    median = {name: statistics.median(wall for wall, _, _ in values)
              for name, values in measured.items()}
    workers = {name: 1 if "1 worker" in name else 2 for name in runs}

    print(f"{FILES} small GIFs; load average {load_before:.1f} before, "
          f"{os.getloadavg()[0]:.1f} after, on {os.cpu_count()} cores; medians of {ROUNDS} turns")
    print(f"{'':<34} {'wall':>8} {'per file':>10} {'overhead/file':>14}")

    def row(name, seconds, count):
        per_file = seconds / FILES * 1000
        overhead = (count * seconds - serial) / FILES * 1000
        print(f"{name:<34} {seconds:7.2f}s {per_file:8.2f}ms {overhead:12.2f}ms")

    row("velcor.convert in one process", serial, 1)
    for name in runs:
        row(name, median[name], workers[name])
    print("processor time per file (medians): in the workers, and in the client with the "
          "scheduler")
    for name in clusters:
        in_workers = statistics.median(w for _, w, _ in measured[name]) / FILES * 1000
        in_client = statistics.median(c for _, _, c in measured[name]) / FILES * 1000
        print(f"  {name:<32} {in_workers:6.2f}ms {in_client:6.2f}ms")
    grouped = median["convert_many, 1 worker"] / median["convert_many, 2 workers"]
    single = median["1 task a file, 1 worker"] / median["1 task a file, 2 workers"]
    replacing = median["replacing, 1 worker"] / median["replacing, 2 workers"]
    print(f"2 workers against 1: {grouped:.2f}x throughput (one task a file: {single:.2f}x; "
          f"replacing the outputs of the run before: {replacing:.2f}x); "
          f"goal at least {GOAL}x: " + ("met" if grouped >= GOAL else "missed"))
    return 0 if grouped >= GOAL else 1


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))
