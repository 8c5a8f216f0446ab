"""python3 -m velcor.dask [--scheduler ADDRESS] --out-dir DIR [sheet options] FILES...

Converts GIFs into sprite sheets on a Dask cluster, one task per file. Without --scheduler a
LocalCluster with one worker process per core (or --workers N) runs on this machine.
"""

import argparse
import os
import sys

import velcor
from velcor.dask import convert_many


# The sheet options that take a value; they go to velcor.convert as text, as velcor-cli takes them.
VALUE_OPTIONS = ["frames", "layout", "columns", "max-width", "spacing", "margin", "scale",
                 "range", "background", "format", "data-format"]


def sheet_options(arguments):
    options = {name.replace("-", "_"): getattr(arguments, name.replace("-", "_"))
               for name in VALUE_OPTIONS}
    options["data"] = arguments.data
    return {name: value for name, value in options.items() if value not in (None, False)}


def parse_arguments(arguments):
    parser = argparse.ArgumentParser(
        prog="python3 -m velcor.dask",
        description="Converts animated GIFs into sprite sheets on a Dask cluster.")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler, e.g. tcp://host:8786 (default: a local cluster)")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--out-dir", required=True, metavar="DIR", help="where the sheets go")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress line")
    sheet = parser.add_argument_group("sheet options (as for velcor-cli convert)")
    for option in VALUE_OPTIONS:
        sheet.add_argument(f"--{option}", metavar="VALUE")
    sheet.add_argument("--data", action="store_true",
                       help="also write each sheet's data file (JSON) beside it")
    parser.add_argument("files", nargs="+", metavar="FILES")
    return parser.parse_args(arguments)


class ProgressLine:
    """n/N on one line of standard error, when it is a terminal."""

    def __init__(self, enabled):
        self.enabled = enabled

    def __call__(self, done, total):
        if self.enabled:
            end = "\n" if done == total else ""
            print(f"\rvelcor.dask: {done}/{total}", end=end, file=sys.stderr, flush=True)


def make_client(arguments):
    from distributed import Client, LocalCluster

    if arguments.scheduler:
        return Client(arguments.scheduler), None
    cluster = LocalCluster(n_workers=arguments.workers or os.cpu_count() or 1,
                           threads_per_worker=1, dashboard_address=":0")
    return Client(cluster), cluster


def main(arguments=None):
    arguments = parse_arguments(sys.argv[1:] if arguments is None else arguments)
    if arguments.workers is not None and arguments.workers < 1:
        print("velcor.dask: --workers wants a number of at least 1", file=sys.stderr)
        return 2
    options = sheet_options(arguments)
    try:  # bad options stop before a cluster is started
        for path in arguments.files:
            velcor.sheet_name(path, **options)
    except ValueError as error:
        print(f"velcor.dask: {error}", file=sys.stderr)
        return 2
    client, cluster = make_client(arguments)
    try:
        progress = ProgressLine(not arguments.quiet and sys.stderr.isatty())
        results = convert_many(arguments.files, arguments.out_dir, client=client,
                               progress=progress, **options)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    for result in results:
        for warning in result["warnings"]:
            print(f"velcor.dask: warning: {warning}", file=sys.stderr)
    failed = [result for result in results if not result["ok"]]
    for result in failed:
        print(f"velcor.dask: {result['path']}: {result['error']}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
