"""velcor.dask on a LocalCluster of worker processes: outputs equal velcor-cli's, a bad file
fails alone, and a worker killed in the middle of a run loses nothing."""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import sys

import dask
import pytest
from distributed import Client, LocalCluster

import velcor
import velcor.dask as dask_module
from velcor.dask import convert_many
from conftest import CORPUS_GIFS, DATA_GIFS

GIF_COUNT = 60


def cluster_of_two():
    return LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                        dashboard_address=":0")


@pytest.fixture(scope="module")
def client():
    with cluster_of_two() as cluster, Client(cluster) as client:
        yield client


# The sheets of the killed-worker run: two files a task, renamed one after the other.
SHEET_OPTIONS = dict(frames="composed", format="png", data=True)
SHEET_ARGUMENTS = ["--frames", "composed", "--format", "png", "--data"]


@pytest.fixture(scope="module")
def gifs(tmp_path_factory, cli):
    """60 GIFs copied from the corpus (the committed test GIFs when there is no corpus), the
    very large strip left out, with velcor-cli's plain strips for them."""
    folder = tmp_path_factory.mktemp("gifs")
    sources = [gif for gif in CORPUS_GIFS if gif.stat().st_size < 200_000] or DATA_GIFS
    paths = []
    for index in range(GIF_COUNT):
        source = sources[index % len(sources)]
        path = folder / f"{index:02d}-{source.name}"
        shutil.copyfile(source, path)
        paths.append(path)
    expected = tmp_path_factory.mktemp("expected")
    cli("convert", "-q", "-j", "2", "--out-dir", expected, *paths)
    return paths, expected


@pytest.fixture(scope="module")
def expected_sheets(gifs, tmp_path_factory, cli):
    """velcor-cli's sheets and data files for the GIFs with SHEET_OPTIONS."""
    paths, _ = gifs
    expected = tmp_path_factory.mktemp("expected-sheets")
    cli("convert", "-q", "-j", "2", "--out-dir", expected, *SHEET_ARGUMENTS, *paths)
    return expected


@pytest.fixture(scope="module")
def bad_gif(tmp_path_factory, cli):
    """A file that cannot be converted, and velcor-cli's message for it."""
    path = tmp_path_factory.mktemp("bad") / "bad.gif"
    path.write_bytes(DATA_GIFS[0].read_bytes()[:40])
    run = cli("convert", path, "-o", path.with_suffix(".dib"), check=False)
    assert run.returncode == 1
    return path, run.stderr.removeprefix(f"velcor-cli: {path}: ").rstrip("\n")


def assert_outputs_equal_cli(results, paths, out_dir, expected, **options):
    names = []
    for result, path in zip(results, paths):
        sheet = velcor.sheet_name(path, **options)
        outputs = [sheet, sheet.rsplit(".", 1)[0] + ".json"] if options.get("data") else [sheet]
        assert result["path"] == str(path)
        assert result["ok"], result["error"]
        assert result["outputs"] == [str(out_dir / name) for name in outputs]
        if not options.get("data"):
            assert result.get("data") is None
        for name in outputs:
            assert (out_dir / name).read_bytes() == (expected / name).read_bytes(), name
        names += outputs
    # Nothing else: no temporary file or work folder is left.
    assert sorted(os.listdir(out_dir)) == sorted(names)


def test_outputs_equal_cli_and_a_bad_file_fails_alone(client, gifs, bad_gif, tmp_path):
    paths, expected = gifs
    bad, message = bad_gif
    inputs = paths[:30] + [bad] + paths[30:]
    results = convert_many(inputs, tmp_path, client=client)
    assert len(results) == len(inputs)
    failed = results.pop(30)
    assert failed == {"path": str(bad), "outputs": [], "ok": False, "error": message,
                      "data": None, "warnings": []}
    assert_outputs_equal_cli(results, paths, tmp_path, expected)


# Without retries the scheduler fails the killed worker's tasks at once: GIFs that were grouped
# into a task go again one a task.
@pytest.mark.parametrize("files_per_task, retries", [(1, 3), (None, 3), (None, 0)],
                         ids=["a-task-a-file", "grouped", "grouped-without-retries"])
def test_a_killed_worker_loses_nothing(gifs, expected_sheets, tmp_path, files_per_task, retries):
    """Once the first task is back, the worker process that has tasks in hand is killed by
    its pid; its GIFs are converted elsewhere."""
    paths, _ = gifs
    killed = []
    with dask.config.set({"distributed.scheduler.allowed-failures": retries}), \
            cluster_of_two() as cluster, Client(cluster) as client:
        pid_of = client.run(os.getpid)

        def kill_a_busy_worker(done, total):
            if killed or done == 0:
                return
            busy = [address for address, keys in client.processing().items() if keys]
            assert busy, "no task left in hand when the first came back"
            os.kill(pid_of[busy[0]], signal.SIGKILL)
            killed.append(pid_of[busy[0]])

        results = convert_many(paths, tmp_path, client=client, progress=kill_a_busy_worker,
                               files_per_task=files_per_task, **SHEET_OPTIONS)
        assert killed, "the run ended before a worker was killed"
        assert killed[0] not in client.run(os.getpid).values()
    assert_outputs_equal_cli(results, paths, tmp_path, expected_sheets, **SHEET_OPTIONS)
    for result in results:
        data = json.loads(pathlib.Path(result["outputs"][1]).read_text())
        assert result["data"] == data


@pytest.mark.parametrize("sizes, workers, expected", [
    # Even files: tasks a multiple of the workers, two a worker at least.
    ([1000] * 200, 2, [50] * 4),
    ([1000] * 200, 1, [50] * 4),
    ([1000] * 200, 3, [33, 34, 33, 33, 34, 33]),
    # Many files: no more than TASK_FILES a task on average.
    ([10] * 1024, 2, [64] * 16),
    # A GIF far larger than the rest is a task alone; the others share the rest.
    ([1000] * 8 + [3_000_000] + [1000] * 8, 2, [8, 1, 8]),
    # Fewer files than tasks: one a task.
    ([500] * 3, 4, [1, 1, 1]),
    ([0, 0], 2, [1, 1]),
])
def test_gifs_are_grouped_into_tasks_of_about_equal_size(tmp_path, sizes, workers, expected):
    items = []
    for index, size in enumerate(sizes):
        path = tmp_path / f"{index}.gif"
        path.write_bytes(b"x" * size)
        items.append((index, str(path), f"{index}.dib"))
    groups = dask_module._groups(items, None, workers)
    assert [len(group) for group in groups] == expected
    assert [item for group in groups for item in group] == items  # each once, in order


def test_same_output_name_fails_for_the_later_file(client, gifs, tmp_path):
    paths, expected = gifs
    twin = tmp_path / "elsewhere" / paths[0].name
    twin.parent.mkdir()
    shutil.copyfile(paths[1], twin)
    out_dir = tmp_path / "out"
    first, second = convert_many([paths[0], twin], out_dir, client=client)
    assert first["ok"]
    assert second["error"] == f"{out_dir / velcor.sheet_name(twin)} is already the output of {paths[0]}"
    assert_outputs_equal_cli([first], [paths[0]], out_dir, expected)


def test_bad_options_fail_before_any_task(client, gifs, tmp_path):
    paths, _ = gifs
    with pytest.raises(TypeError):
        convert_many(paths, tmp_path / "out", client=client, colums=3)
    for files_per_task in (0, 2.5, True, "4"):
        with pytest.raises(ValueError, match="files_per_task"):
            convert_many(paths, tmp_path / "out", client=client, files_per_task=files_per_task)
    assert not (tmp_path / "out").exists()


def run_command(*arguments):
    return subprocess.run([sys.executable, "-m", "velcor.dask", *map(str, arguments)],
                          capture_output=True, text=True, timeout=120)


def test_command_with_a_scheduler(client, gifs, bad_gif, tmp_path):
    paths, expected = gifs
    bad, message = bad_gif
    run = run_command("--scheduler", client.scheduler.address, "--out-dir", tmp_path,
                      *paths[:6], bad)
    assert run.returncode == 1
    assert run.stderr == f"velcor.dask: {bad}: {message}\n"
    results = [{"path": str(p), "ok": True, "error": None,
                "outputs": [str(tmp_path / velcor.sheet_name(p))]} for p in paths[:6]]
    assert_outputs_equal_cli(results, paths[:6], tmp_path, expected)


def test_command_starts_a_local_cluster_and_takes_sheet_options(gifs, expected_sheets, tmp_path):
    paths, _ = gifs
    run = run_command("--workers", "1", "--out-dir", tmp_path, *SHEET_ARGUMENTS, *paths[:3])
    assert (run.returncode, run.stderr) == (0, "")
    results = [{"path": str(p), "ok": True, "error": None,
                "outputs": [str(tmp_path / velcor.sheet_name(p, **SHEET_OPTIONS)),
                            str(tmp_path / (p.stem + ".json"))]} for p in paths[:3]]
    assert_outputs_equal_cli(results, paths[:3], tmp_path, expected_sheets, **SHEET_OPTIONS)


def test_command_usage_errors(tmp_path):
    assert run_command("--out-dir").returncode == 2
    assert run_command("--workers", "0", "--out-dir", tmp_path, "a.gif").returncode == 2
    bad_option = run_command("--scale", "0", "--out-dir", tmp_path, "a.gif")
    assert (bad_option.returncode, bad_option.stderr) == (
        2, "velcor.dask: --scale wants a whole factor from 1 to 64, not '0'\n")
    assert list(tmp_path.iterdir()) == []


def test_warnings_come_back_with_the_result(client, tmp_path):
    sprite = [gif for gif in CORPUS_GIFS if gif.name == "sprite-64x64x120.gif"]
    if not sprite:
        pytest.skip("no corpus beside the project")
    (result,) = convert_many(sprite, tmp_path, client=client, frames="composed", scale=4)
    assert result["ok"]
    assert len(result["warnings"]) == 1 and "16384" in result["warnings"][0]


def test_an_output_that_would_replace_its_gif_fails(client, tmp_path):
    gif = tmp_path / "walk.png"  # a GIF under another name
    gif.write_bytes(DATA_GIFS[0].read_bytes())
    (result,) = convert_many([gif], tmp_path, client=client, format="png")
    assert result["error"] == f"{gif} is the GIF itself"
    assert gif.read_bytes() == DATA_GIFS[0].read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["walk.png"]
