"""velcor.dask on a LocalCluster of worker processes: outputs equal velcor-cli's, a bad file
fails alone, and a worker killed in the middle of a run loses nothing."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys

import pytest
from distributed import Client, LocalCluster

import velcor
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


@pytest.fixture(scope="module")
def gifs(tmp_path_factory, cli):
    """60 GIFs copied from the corpus (the committed test GIFs when there is no corpus), the
    very large strip left out, with velcor-cli's outputs for them."""
    folder = tmp_path_factory.mktemp("gifs")
    sources = [gif for gif in CORPUS_GIFS if gif.stat().st_size < 500_000] or DATA_GIFS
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
def bad_gif(tmp_path_factory, cli):
    """A file that cannot be converted, and velcor-cli's message for it."""
    path = tmp_path_factory.mktemp("bad") / "bad.gif"
    path.write_bytes(DATA_GIFS[0].read_bytes()[:40])
    run = cli("convert", path, "-o", path.with_suffix(".dib"), check=False)
    assert run.returncode == 1
    return path, run.stderr.removeprefix(f"velcor-cli: {path}: ").rstrip("\n")


def assert_outputs_equal_cli(results, paths, out_dir, expected):
    names = [velcor.sheet_name(path) for path in paths]
    for result, path, name in zip(results, paths, names):
        assert result["path"] == str(path)
        assert result["ok"], result["error"]
        assert result["outputs"] == [str(out_dir / name)]
        assert (out_dir / name).read_bytes() == (expected / name).read_bytes(), name
    # Nothing else: no temporary file or work folder is left.
    assert sorted(os.listdir(out_dir)) == sorted(names)


def test_outputs_equal_cli_and_a_bad_file_fails_alone(client, gifs, bad_gif, tmp_path):
    paths, expected = gifs
    bad, message = bad_gif
    inputs = paths[:30] + [bad] + paths[30:]
    results = convert_many(inputs, tmp_path, client=client)
    assert len(results) == len(inputs)
    failed = results.pop(30)
    assert failed == {"path": str(bad), "outputs": [], "ok": False, "error": message, "data": None}
    assert_outputs_equal_cli(results, paths, tmp_path, expected)


def test_a_killed_worker_loses_nothing(gifs, tmp_path):
    paths, expected = gifs
    killed = []
    with cluster_of_two() as cluster, Client(cluster) as client:
        pids = list(client.run(os.getpid).values())

        def kill_a_worker_midway(done, total):
            if done == 5 and not killed:
                os.kill(pids[0], signal.SIGKILL)
                killed.append(pids[0])

        results = convert_many(paths, tmp_path, client=client, progress=kill_a_worker_midway)
        assert killed, "the run ended before a worker was killed"
        assert pids[0] not in client.run(os.getpid).values()
    assert_outputs_equal_cli(results, paths, tmp_path, expected)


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


def test_command_starts_a_local_cluster(gifs, tmp_path):
    paths, expected = gifs
    run = run_command("--workers", "1", "--out-dir", tmp_path, *paths[:3])
    assert (run.returncode, run.stderr) == (0, "")
    assert sorted(os.listdir(tmp_path)) == sorted(velcor.sheet_name(p) for p in paths[:3])


def test_command_usage_errors():
    assert run_command("--out-dir").returncode == 2
    assert run_command("--workers", "0", "--out-dir", "x", "a.gif").returncode == 2
