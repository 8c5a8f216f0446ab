"""The module against velcor-cli: the same facts, the same bytes, the same messages."""

import json
import os
import pathlib
import threading

import pytest

import velcor
from conftest import ALL_GIFS, DATA_GIFS, gif_id


@pytest.mark.parametrize("gif", ALL_GIFS, ids=gif_id)
def test_info_equals_cli_json(gif, cli):
    assert velcor.info(str(gif)) == json.loads(cli("info", "--json", gif).stdout)


def test_info_of_a_dib_and_of_a_path_object(tmp_path, cli):
    dib = tmp_path / "strip.dib"
    velcor.convert(DATA_GIFS[0], dib)
    assert velcor.info(dib) == json.loads(cli("info", "--json", dib).stdout)


@pytest.mark.parametrize("gif", ALL_GIFS, ids=gif_id)
def test_convert_equals_cli(gif, tmp_path, cli):
    ours, theirs = tmp_path / "ours.dib", tmp_path / "theirs.dib"
    velcor.convert(gif, ours)
    cli("convert", gif, "-o", theirs)
    assert ours.read_bytes() == theirs.read_bytes()


def test_convert_replaces_an_existing_file(tmp_path):
    target = tmp_path / "out.dib"
    target.write_bytes(b"old")
    velcor.convert(DATA_GIFS[0], target)
    assert target.read_bytes()[:2] == b"BM"


def broken_gifs(folder):
    """Files that cannot be converted, each with what made it."""
    whole = DATA_GIFS[0].read_bytes()
    files = {
        "missing.gif": None,
        "text.gif": b"not a picture\n",
        "header-only.gif": whole[:13],
        "cut-in-colour-table.gif": whole[:20],
    }
    paths = {}
    for name, data in files.items():
        path = folder / name
        if data is not None:
            path.write_bytes(data)
        paths[name] = path
    return paths


FAILURES = [
    ("info", "missing.gif"),
    ("info", "text.gif"),
    ("convert", "missing.gif"),
    ("convert", "text.gif"),
    ("convert", "header-only.gif"),  # info reads it: a screen without frames
    ("convert", "cut-in-colour-table.gif"),
]


@pytest.mark.parametrize("call,name", FAILURES)
def test_failures_raise_error_with_the_cli_message(call, name, tmp_path, cli):
    path = broken_gifs(tmp_path)[name]
    with pytest.raises(velcor.Error) as raised:
        if call == "info":
            velcor.info(str(path))
        else:
            velcor.convert(str(path), str(tmp_path / "out.dib"))
    expected = cli(call, path, *(["-o", tmp_path / "cli.dib"] if call == "convert" else []),
                   check=False)
    assert expected.returncode == 1
    assert raised.value.file == str(path)
    assert f"velcor-cli: {path}: {raised.value.message}\n" == expected.stderr
    assert str(raised.value) == f"{path}: {raised.value.message}"
    assert not (tmp_path / "out.dib").exists()


def test_info_of_damaged_files_equals_cli_json(tmp_path, cli):
    for name in ["header-only.gif", "cut-in-colour-table.gif"]:
        path = broken_gifs(tmp_path)[name]
        assert velcor.info(path) == json.loads(cli("info", "--json", path).stdout)


def test_unwritable_output_raises_error_and_leaves_nothing(tmp_path):
    folder = tmp_path / "missing-folder"
    with pytest.raises(velcor.Error) as raised:
        velcor.convert(DATA_GIFS[0], folder / "out.dib")
    assert "missing-folder/out.dib" in raised.value.message
    assert not folder.exists()


def test_error_survives_pickling():
    import pickle

    error = pickle.loads(pickle.dumps(velcor.Error("a.gif", "Stream read error")))
    assert (error.file, error.message, str(error)) == ("a.gif", "Stream read error", "a.gif: Stream read error")


def test_unknown_option_is_a_type_error(tmp_path):
    with pytest.raises(TypeError, match="colums"):
        velcor.convert(DATA_GIFS[0], tmp_path / "out.dib", colums=3)
    assert not (tmp_path / "out.dib").exists()


def wait_until_blocked_in_open(thread_id):
    """Waits until the thread sits in the open system call (a pipe's open waits for the
    other end)."""
    openat = "257 "  # the system call's number on x86-64, as /proc shows it
    state = pathlib.Path(f"/proc/self/task/{thread_id}/syscall")
    while not state.read_text().startswith(openat):
        threading.Event().wait(0.01)


def test_threads_wait_for_each_other_and_the_interpreter_runs_on(tmp_path):
    """One call blocks inside the picture code, reading a GIF from a pipe that nothing is
    written to yet. Python goes on meanwhile, which shows the interpreter's lock is free; a
    second call waits for the first instead of running beside it; both end."""
    if os.uname().machine != "x86_64":
        pytest.skip("reads the x86-64 system call number")
    fifo = tmp_path / "slow.gif"
    os.mkfifo(fifo)
    gif = DATA_GIFS[0]
    results = {}

    def convert_from_pipe():
        try:
            results["first"] = velcor.convert(fifo, tmp_path / "first.dib")
        except velcor.Error as error:  # a pipe may read short; the order is what counts
            results["first"] = error

    def second_call():
        results["second"] = velcor.info(gif)

    first = threading.Thread(target=convert_from_pipe)
    first.start()
    # If the first call held the interpreter's lock while blocked, this would never return.
    wait_until_blocked_in_open(first.native_id)
    second = threading.Thread(target=second_call)
    second.start()
    second.join(timeout=1.0)
    assert second.is_alive(), "the second call ran while the first was in the picture code"
    try:
        with open(fifo, "wb") as pipe:
            pipe.write(gif.read_bytes())
    except BrokenPipeError:
        pass
    first.join(timeout=30)
    second.join(timeout=30)
    assert not first.is_alive() and not second.is_alive()
    assert "first" in results
    assert results["second"] == velcor.info(gif)


def test_parallel_threads_give_the_same_outputs_as_one(tmp_path):
    gifs = DATA_GIFS * 4
    expected = []
    for index, gif in enumerate(gifs):
        velcor.convert(gif, tmp_path / f"serial-{index}.dib")
        expected.append((tmp_path / f"serial-{index}.dib").read_bytes())

    def work(index):
        velcor.convert(gifs[index], tmp_path / f"thread-{index}.dib")

    threads = [threading.Thread(target=work, args=(index,)) for index in range(len(gifs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert [(tmp_path / f"thread-{index}.dib").read_bytes() for index in range(len(gifs))] == expected


def test_convert_refuses_to_replace_its_own_gif(tmp_path):
    gif = tmp_path / "walk.png"  # a GIF under another name
    gif.write_bytes(DATA_GIFS[0].read_bytes())
    with pytest.raises(ValueError, match="same file"):
        velcor.convert(gif, tmp_path / "." / "walk.png", format="png")
    assert gif.read_bytes() == DATA_GIFS[0].read_bytes()
