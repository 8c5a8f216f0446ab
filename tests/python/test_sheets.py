"""Sheet options, the data that convert returns, and frames as arrays, against velcor-cli."""

import json

import numpy
import pytest
from PIL import Image

import velcor
from conftest import CORPUS_GIFS, DATA_GIFS, gif_id, small_gifs

# (name, keywords, the same options for velcor-cli)
OPTION_SETS = [
    ("plain", {}, []),
    ("composed-png-data", dict(frames="composed", format="png", data=True),
     ["--frames", "composed", "--format", "png", "--data"]),
    ("grid-spacing-margin-array", dict(layout="grid", columns=4, spacing=2, margin=3, data=True,
                                       data_format="array"),
     ["--layout", "grid", "--columns", "4", "--spacing", "2", "--margin", "3", "--data",
      "--data-format", "array"]),
    ("max-width-background", dict(layout="grid", max_width=200, frames="composed",
                                  background="#ff00ff"),
     ["--layout", "grid", "--max-width", "200", "--frames", "composed", "--background", "#ff00ff"]),
    ("scale-range-list", dict(scale=2, range=[0, 1, 2, 4], frames="composed", format="png"),
     ["--scale", "2", "--range", "0-2,4", "--frames", "composed", "--format", "png"]),
    ("vertical-bmp", dict(layout="vertical", format="bmp", range="1"),
     ["--layout", "vertical", "--format", "bmp", "--range", "1"]),
]


def sheet_file(folder, keywords):
    return folder / velcor.sheet_name("sheet.gif", **keywords)


@pytest.mark.parametrize("gif", small_gifs(), ids=gif_id)
@pytest.mark.parametrize("name,keywords,arguments", OPTION_SETS, ids=[s[0] for s in OPTION_SETS])
def test_convert_equals_cli_byte_for_byte(name, keywords, arguments, gif, tmp_path, cli):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    ours.mkdir(), theirs.mkdir()
    expected = cli("convert", gif, "-o", sheet_file(theirs, keywords), *arguments, check=False)
    if expected.returncode != 0:  # for example a range past the last frame
        with pytest.raises(velcor.Error) as raised:
            velcor.convert(gif, sheet_file(ours, keywords), **keywords)
        assert expected.stderr == f"velcor-cli: {gif}: {raised.value.message}\n"
        assert list(ours.iterdir()) == []
        return
    result = velcor.convert(gif, sheet_file(ours, keywords), **keywords)
    assert sorted(p.name for p in ours.iterdir()) == sorted(p.name for p in theirs.iterdir())
    for theirs_file in theirs.iterdir():
        assert (ours / theirs_file.name).read_bytes() == theirs_file.read_bytes(), theirs_file.name
    # What convert returns is what the data file holds, written or not.
    if not keywords.get("data"):
        cli("convert", gif, "-o", sheet_file(theirs, keywords), "--force", *arguments, "--data")
    data_file = sheet_file(theirs, keywords).with_suffix(".json")
    assert result == json.loads(data_file.read_text())


def cells(sheet_png, data):
    """The cells of a PNG sheet as RGBA arrays, in frame order, found by the data file."""
    pixels = numpy.asarray(Image.open(sheet_png).convert("RGBA"))
    frames = data["frames"]
    for key in sorted(frames, key=int):
        rect = frames[key]["frame"]
        yield pixels[rect["y"]:rect["y"] + rect["h"], rect["x"]:rect["x"] + rect["w"]]


# The screen recording's frames take more than a huge page together: its block is mapped on
# its own rather than taken from the heap.
LARGE_FRAMES = [gif for gif in CORPUS_GIFS if gif.name == "screencap-640x360x60.gif"]


@pytest.mark.parametrize("gif", small_gifs() + LARGE_FRAMES, ids=gif_id)
@pytest.mark.parametrize("mode", ["composed", "raw"])
def test_frames_equal_the_sheets_cells(mode, gif, tmp_path):
    frames, durations = velcor.frames(gif, composed=mode == "composed")
    sheet = tmp_path / "sheet.png"
    data = velcor.convert(gif, sheet, frames=mode, layout="grid", spacing=1, margin=2)
    assert len(frames) == len(data["frames"])
    for index, (frame, cell) in enumerate(zip(frames, cells(sheet, data))):
        assert frame.dtype == numpy.uint8 and frame.shape == cell.shape, index
        assert numpy.array_equal(frame, cell), f"frame {index}"
    assert durations == [data["frames"][str(i)]["duration"] for i in range(len(frames))]


def test_frames_are_independent_arrays_that_outlive_each_other():
    frames, _ = velcor.frames(small_gifs()[-1])
    last = frames[-1].copy()
    del frames[:-1]
    assert numpy.array_equal(frames[-1], last)


# (keywords, velcor-cli's arguments for the same mistake, or None where only Python can make it)
BAD_VALUES = [
    (dict(scale=0), ["--scale", "0"]),
    (dict(scale="two"), ["--scale", "two"]),
    (dict(layout="vertical", columns=3), ["--layout", "vertical", "--columns", "3"]),
    (dict(layout="diagonal"), ["--layout", "diagonal"]),
    (dict(range="5-2"), ["--range", "5-2"]),
    (dict(background="#12"), ["--background", "#12"]),
    (dict(format="gif"), ["--format", "gif"]),
    (dict(data_format="tree"), ["--data-format", "tree"]),
    (dict(frames="cooked"), ["--frames", "cooked"]),
    (dict(layout="grid", columns=2, max_width=100), ["--layout", "grid", "--columns", "2", "--max-width", "100"]),
    (dict(background="transparent"), ["--background", "transparent"]),
    (dict(scale=True), None),
    (dict(spacing=1.5), None),
    (dict(range=[1, "a"]), None),
]


@pytest.mark.parametrize("keywords,arguments", BAD_VALUES, ids=[str(k) for k, _ in BAD_VALUES])
def test_bad_values_raise_value_error_with_the_cli_message(keywords, arguments, tmp_path, cli):
    target = tmp_path / "out.dib"
    with pytest.raises(ValueError) as raised:
        velcor.convert(DATA_GIFS[0], target, **keywords)
    with pytest.raises(ValueError):
        velcor.sheet_name(DATA_GIFS[0], **keywords)
    assert list(tmp_path.iterdir()) == []
    if arguments is not None:
        run = cli("convert", DATA_GIFS[0], "-o", target, *arguments, check=False)
        assert run.returncode == 2
        assert run.stderr.splitlines()[0] == f"velcor-cli: {raised.value}"


@pytest.mark.parametrize("keywords", [dict(colums=3), {"max-width": 100}, dict(force=True)])
def test_unknown_keywords_raise_type_error(keywords, tmp_path):
    with pytest.raises(TypeError, match="unexpected keyword argument"):
        velcor.convert(DATA_GIFS[0], tmp_path / "out.dib", **keywords)
    assert list(tmp_path.iterdir()) == []


def test_none_and_false_leave_the_defaults(tmp_path):
    plain = velcor.convert(DATA_GIFS[0], tmp_path / "plain.dib")
    same = velcor.convert(DATA_GIFS[0], tmp_path / "same.dib", scale=None, data=False)
    assert (tmp_path / "plain.dib").read_bytes() == (tmp_path / "same.dib").read_bytes()
    assert plain["frames"] == same["frames"]
    assert sorted(p.name for p in tmp_path.iterdir()) == ["plain.dib", "same.dib"]


def test_data_file_at_a_path_of_its_own(tmp_path):
    (tmp_path / "meta").mkdir()
    result = velcor.convert(DATA_GIFS[0], tmp_path / "sheet.png", data=tmp_path / "meta" / "walk.json")
    assert json.loads((tmp_path / "meta" / "walk.json").read_text()) == result
    assert result["meta"]["image"] == "../sheet.png"


@pytest.mark.parametrize("composed", [True, False])
def test_frames_of_files_that_fail(composed, tmp_path):
    header_only = tmp_path / "header-only.gif"
    header_only.write_bytes(DATA_GIFS[0].read_bytes()[:13])
    for path in [tmp_path / "missing.gif", header_only]:
        with pytest.raises(velcor.Error) as from_frames:
            velcor.frames(path, composed=composed)
        with pytest.raises(velcor.Error) as from_convert:
            velcor.convert(path, tmp_path / "out.png", frames="composed" if composed else "raw")
        assert from_frames.value.file == str(path)
        assert from_frames.value.message == from_convert.value.message


def test_large_sheet_warns(tmp_path):
    gif = small_gifs()[-1]
    with pytest.warns(UserWarning, match="16384"):
        velcor.convert(gif, tmp_path / "wide.png", scale=4, frames="composed")
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="16384"):
            velcor.convert(gif, tmp_path / "wide.png", scale=4, frames="composed")


def one_pixel_gif(screen_width, screen_height):
    """A GIF of one black 1 x 1 frame on a logical screen of the given size."""
    import struct

    return (b"GIF89a" + struct.pack("<HHBBB", screen_width, screen_height, 0x80, 0, 0)
            + b"\x00\x00\x00\xff\xff\xff"                      # two colours: black, white
            + b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0)      # the frame at 0,0, 1 x 1
            + b"\x02\x02\x44\x01\x00"                          # codes clear, 0, end (3 bits each)
            + b";")


def test_frames_on_a_huge_screen_fail_before_allocating(tmp_path):
    gif = tmp_path / "huge-screen.gif"
    gif.write_bytes(one_pixel_gif(65535, 65535))
    with pytest.raises(velcor.Error, match="too large"):
        velcor.frames(gif)
    frames, durations = velcor.frames(gif, composed=False)  # the frame alone is one pixel
    assert [frame.tolist() for frame in frames] == [[[[0, 0, 0, 255]]]]
    assert durations == [100]
