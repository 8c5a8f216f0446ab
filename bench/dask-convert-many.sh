#!/usr/bin/env bash
# convert_many on a LocalCluster of 2 workers against 1, and its cost per task beside
# velcor-cli -j 2, over 200 small GIFs made from the corpus.
# Usage: bench/dask-convert-many.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-bench}")
root=$(cd "$(dirname "$0")/.." && pwd)
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/dask_convert_many.py" "$build" \
    "$root/../shared/corpus"
