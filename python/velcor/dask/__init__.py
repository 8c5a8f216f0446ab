"""Batch conversion on a Dask cluster, on any ``distributed.Client``: one result per GIF.

Every output is written into a work folder of its task beside the outputs and renamed into
place when complete, so a task that runs again after its worker was lost never leaves a
half-written or stray file: the new attempt clears what the lost one left and writes anew.

Small GIFs go to the cluster several to a task. A task costs the client with the scheduler
and the worker 2-5 ms of processor time on a 2-core machine, more than converting a small GIF
(bench/dask-convert-many.sh, 200 small GIFs: with a task for each, the client and the
scheduler took 1.9-2.4 ms a file and two workers gave 1.1-1.3x the throughput of one; grouped,
0.1-0.2 ms a file). The GIFs are cut, in order, into tasks of about equal bytes: a multiple of
the number of workers, so that the last tasks keep every worker busy, at least
TASKS_PER_WORKER each, and more where tasks would hold over TASK_BYTES or TASK_FILES on
average. Each GIF still has its own result and its own error; a task that fails as a whole
(its worker died on every attempt) is sent again one GIF per task, so a GIF that kills its
worker fails alone.
"""

import json
import os
import pickle
import shutil
import uuid
import warnings

import velcor
from velcor import _velcor


# The input bytes, and the number of GIFs, that tasks hold at most on average: there are
# enough tasks for both. (At 256 KiB, 200 GIFs of the corpus's small animations
# made twice the tasks, and the workers took 2.3 ms of processor time a file instead of 1.7.)
TASK_BYTES = 1024 * 1024
TASK_FILES = 64
# The fewest tasks a worker gets. Each task more costs the client and the workers a few ms;
# with two a worker, one worker's tasks that run long leave the others idle for less than a
# task. (200 small GIFs on 2 workers: four tasks of 50 took 126-131 ms, eight of 25 134-145
# ms, three of 67 147-162 ms: one worker converted a third of them alone.)
TASKS_PER_WORKER = 2


def convert_many(paths, out_dir, client=None, progress=None, files_per_task=None, **options):
    """Converts every GIF of ``paths`` into ``out_dir`` with the sheet ``options`` of
    ``velcor.convert``; returns one result a path, in order: a dict with ``path``,
    ``outputs`` (the files written), ``ok``, ``error`` (the message, or None), ``data``
    (what the data file holds, as ``velcor.convert`` returns it, when ``data`` asks for data
    files; else None) and ``warnings`` (such as a sheet too wide for most graphics processors).

    Without ``client`` the default client is used, or a ``LocalCluster`` with one
    single-threaded worker process per core is started for the call. ``progress``, when
    given, is called with (done, total) as tasks finish. ``files_per_task`` fixes how many
    GIFs a task converts (1: a task for each); by default small GIFs are grouped by size.
    Existing outputs are replaced. Bad options raise before any task is sent.
    """
    if files_per_task is not None and (isinstance(files_per_task, bool)
                                       or not isinstance(files_per_task, int)
                                       or files_per_task < 1):
        raise ValueError(f"files_per_task wants a whole number of at least 1, not {files_per_task!r}")
    paths = [os.fspath(path) for path in paths]
    out_dir = os.path.abspath(os.fspath(out_dir))
    if "data" in options and isinstance(options["data"], (str, os.PathLike)):
        raise ValueError("data: one data file for many sheets; use data=True for one beside each")
    sheets = [velcor.sheet_name(path, **options) for path in paths]
    os.makedirs(out_dir, exist_ok=True)

    results = [None] * len(paths)
    tasks = []  # (index, sheet name)
    writers = {}
    for index, (path, sheet) in enumerate(zip(paths, sheets)):
        first = writers.setdefault(sheet, index)
        if first != index:
            target = os.path.join(out_dir, sheet)
            results[index] = _failure(path, f"{target} is already the output of {paths[first]}")
        else:
            tasks.append((index, sheet))

    with _ClientFor(client) as active:
        from distributed import as_completed

        run = uuid.uuid4().hex[:12]
        # One work item a GIF: (index, path, sheet).
        items = [(index, paths[index], sheet) for index, sheet in tasks]
        groups = _groups(items, files_per_task, len(active.scheduler_info()["workers"]))

        def work_name(group, alone):
            return f".velcor-work-{run}-{group[0][0]}" + ("-alone" if alone else "")

        def submit(groups, alone=False):
            # In one call: each call makes the client read the caller's source for the
            # scheduler's records, and sends a graph of its own.
            names = [work_name(group, alone) for group in groups]
            return active.map(_convert_group, [[item[1:] for item in group] for group in groups],
                              [out_dir] * len(groups), names, [options] * len(groups),
                              key=[name.lstrip(".") for name in names], pure=False)

        futures = submit(groups)
        group_of = {future.key: group for future, group in zip(futures, groups)}
        done = len(paths) - len(tasks)
        if progress:
            progress(done, len(paths))
        pending = as_completed(futures)
        for future in pending:
            group = group_of.pop(future.key)
            try:
                for (index, *_), result in zip(group, pickle.loads(future.result())):
                    results[index] = result
            except Exception as error:  # the task itself reports file errors; this is the cluster's
                if len(group) > 1:
                    # What its last attempt left; no worker writes there any more.
                    shutil.rmtree(os.path.join(out_dir, work_name(group, False)),
                                  ignore_errors=True)
                    # Which GIF took the task down is not known: each goes again on its own.
                    alone = [[item] for item in group]
                    for again, one in zip(submit(alone, alone=True), alone):
                        group_of[again.key] = one
                        pending.add(again)
                    continue
                index = group[0][0]
                results[index] = _failure(paths[index], f"{type(error).__name__}: {error}")
            done += len(group)
            if progress:
                progress(done, len(paths))
    return results


def _groups(items, files_per_task, workers):
    """The work items in tasks, in order: files_per_task a task when given, else as the module
    says: tasks of about equal bytes, a multiple of the workers in number."""
    if files_per_task is not None:
        return [items[start:start + files_per_task]
                for start in range(0, len(items), files_per_task)]
    sizes = [_size_of(item[1]) for item in items]
    workers = max(workers, 1)
    per_worker = max(TASKS_PER_WORKER,
                     -(-sum(sizes) // (workers * TASK_BYTES)),
                     -(-len(items) // (workers * TASK_FILES)))
    count = max(1, min(len(items), workers * per_worker))
    # An item goes to the task its middle byte falls in: tasks keep the order, and a GIF of
    # twice a task's share or more is a task alone.
    share = max(sum(sizes), 1) / count
    groups = [[] for _ in range(count)]
    before = 0
    for item, size in zip(items, sizes):
        groups[min(count - 1, int((before + size / 2) / share))].append(item)
        before += size
    return [group for group in groups if group]


def _size_of(path):
    try:
        # An empty file still costs a conversion, as a small one does.
        return max(os.path.getsize(path), 1)
    except OSError:
        return 1  # the task reports the file's error


def _convert_group(items, out_dir, work_name, options):
    """One task: each (path, sheet) converted as _convert_one does, in one work folder of the
    task's. (A folder for each GIF made two more changes to ``out_dir`` a file, and the
    filesystem's journal serialises those across workers: 0.3-0.4 ms a file.) The results
    come back pickled in one piece: Dask would otherwise serialise and measure every result
    of the list on its own, in the worker's event loop and again in the client."""
    work = os.path.join(out_dir, work_name)
    shutil.rmtree(work, ignore_errors=True)  # left by an attempt on a lost worker
    try:
        os.mkdir(work)
    except OSError as error:
        return pickle.dumps([_failure(path, str(error)) for path, _ in items])
    try:
        return pickle.dumps([_convert_one(path, out_dir, sheet, work, options)
                             for path, sheet in items])
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _failure(path, message):
    return {"path": path, "outputs": [], "ok": False, "error": message, "data": None,
            "warnings": []}


def _convert_one(path, out_dir, sheet, work, options):
    """One GIF: converts it into the empty folder ``work``, then renames the sheet and then
    its data file into ``out_dir``; ``work`` is empty again after it."""
    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            text = _velcor._convert_text(path, os.path.join(work, sheet), **options)
        names = sorted(os.listdir(work), key=lambda name: name != sheet)
        for name in names:
            if _same_file(path, os.path.join(out_dir, name)):
                return _failure(path, f"{os.path.join(out_dir, name)} is the GIF itself")
        outputs = []
        # The sheet first: a data file never names a sheet that is not there yet.
        for name in names:
            target = os.path.join(out_dir, name)
            os.replace(os.path.join(work, name), target)
            outputs.append(target)
        # Every frame's rectangle of every GIF, sent back unasked, would be most of what the
        # client receives and unpacks (and holds, for a large batch).
        data = json.loads(text) if options.get("data") else None
        return {"path": path, "outputs": outputs, "ok": True, "error": None, "data": data,
                "warnings": [str(warning.message) for warning in caught]}
    except velcor.Error as error:
        return _failure(path, error.message)
    except OSError as error:
        return _failure(path, str(error))
    finally:
        _empty(work)


def _empty(folder):
    """Removes what a failed conversion left in ``folder`` for the next GIF."""
    try:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
    except OSError:
        pass


def _same_file(first, second):
    try:
        return os.path.samefile(first, second)
    except OSError:
        return False


class _ClientFor:
    """The client to use: the given one, the default one, or one of a LocalCluster made for
    the call and closed after it."""

    def __init__(self, client):
        self._client = client
        self._cluster = None

    def __enter__(self):
        if self._client is not None:
            return self._client
        from distributed import Client, LocalCluster, get_client

        try:
            self._client = get_client()
            return self._client
        except ValueError:
            pass
        self._cluster = LocalCluster(n_workers=os.cpu_count() or 1, threads_per_worker=1,
                                     dashboard_address=":0")
        self._client = Client(self._cluster)
        return self._client

    def __exit__(self, *exc):
        if self._cluster is not None:
            self._client.close()
            self._cluster.close()
        return False
