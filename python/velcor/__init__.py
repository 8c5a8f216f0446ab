"""Velcor: animated GIFs into sprite sheets and frame arrays.

The picture code runs on one thread at a time in a process: calls from several Python
threads wait for each other (other Python code runs on meanwhile). For parallel work use
processes, for example ``velcor.dask.convert_many``.
"""

from ._errors import Error
from ._velcor import convert, frames, info, sheet_name

__all__ = ["Error", "convert", "frames", "info", "sheet_name"]
