"""Shared fixtures of the Python module's tests: the built velcor-cli and the corpus."""

import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("VELCOR_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
CORPUS_DIR = SOURCE_DIR / ".." / "shared" / "corpus"
DATA_GIFS = sorted((SOURCE_DIR / "tests" / "data" / "gif").glob("*.gif"))
CORPUS_GIFS = sorted(CORPUS_DIR.glob("*.gif"))
# Every GIF the tests have at hand: the committed small ones and, when it lies beside the
# project, the corpus.
ALL_GIFS = DATA_GIFS + CORPUS_GIFS


def gif_id(path):
    return path.name


@pytest.fixture(scope="session")
def cli():
    """Runs the built velcor-cli; returns the completed process."""
    program = os.environ["VELCOR_CLI"]

    def run(*arguments, check=True):
        return subprocess.run([program, *map(str, arguments)], capture_output=True, text=True,
                              check=check)

    return run


def small_gifs():
    """The committed GIFs and the corpus's small animations: quick enough for many option
    sets."""
    small = [gif for gif in CORPUS_GIFS if gif.name in ("muybridge.gif", "sprite-64x64x120.gif")]
    return DATA_GIFS + small
