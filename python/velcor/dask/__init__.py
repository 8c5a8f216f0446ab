"""Batch conversion on a Dask cluster: one task per GIF, on any ``distributed.Client``.

Every output is written into a folder of its own task beside the outputs and renamed into
place when complete, so a task that runs again after its worker was lost never leaves a
half-written or stray file: the new attempt clears what the lost one left and writes anew.
"""

import os
import shutil
import uuid
import warnings

import velcor


def convert_many(paths, out_dir, client=None, progress=None, **options):
    """Converts every GIF of ``paths`` into ``out_dir`` with the sheet ``options`` of
    ``velcor.convert``; returns one result a path, in order: a dict with ``path``,
    ``outputs`` (the files written), ``ok``, ``error`` (the message, or None), ``data``
    (what ``velcor.convert`` returned) and ``warnings`` (such as a sheet too wide for most
    graphics processors).

    Without ``client`` the default client is used, or a ``LocalCluster`` with one
    single-threaded worker process per core is started for the call. ``progress``, when
    given, is called with (done, total) as tasks finish. Existing outputs are replaced.
    Bad options raise before any task is sent.
    """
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
        run = uuid.uuid4().hex[:12]
        futures = [
            active.submit(_convert_one, paths[index], out_dir, sheet,
                          f".{sheet}.{run}-{index}.velcor-work", options,
                          key=f"velcor-convert-{run}-{index}", pure=False)
            for index, sheet in tasks
        ]
        index_of = {future.key: index for future, (index, _) in zip(futures, tasks)}
        done = len(paths) - len(tasks)
        if progress:
            progress(done, len(paths))
        from distributed import as_completed

        for future in as_completed(futures):
            index = index_of[future.key]
            try:
                results[index] = future.result()
            except Exception as error:  # the task itself reports file errors; this is the cluster's
                results[index] = _failure(paths[index], f"{type(error).__name__}: {error}")
            done += 1
            if progress:
                progress(done, len(paths))
    return results


def _failure(path, message):
    return {"path": path, "outputs": [], "ok": False, "error": message, "data": None,
            "warnings": []}


def _convert_one(path, out_dir, sheet, work_name, options):
    """One task: converts into the task's own folder, then renames the sheet and then its
    data file into ``out_dir``."""
    work = os.path.join(out_dir, work_name)
    shutil.rmtree(work, ignore_errors=True)  # left by an attempt on a lost worker
    try:
        os.mkdir(work)
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            data = velcor.convert(path, os.path.join(work, sheet), **options)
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
        return {"path": path, "outputs": outputs, "ok": True, "error": None, "data": data,
                "warnings": [str(warning.message) for warning in caught]}
    except velcor.Error as error:
        return _failure(path, error.message)
    except OSError as error:
        return _failure(path, str(error))
    finally:
        shutil.rmtree(work, ignore_errors=True)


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
