#!/usr/bin/env bash
# The Python module's frames against Pillow's on every corpus file (and the noise file when the
# strip benchmark or corpus/make-synthetic.sh has made it, in the build or beside the project).
# Usage: bench/python-vs-pillow.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-bench}")
root=$(cd "$(dirname "$0")/.." && pwd)
files=("$root/../shared/corpus"/*.gif)
noise="$build/corpus/noise-1920x1080x30.gif"
[ -f "$noise" ] || noise="$root/../noise/noise-1920x1080x30.gif"
[ -f "$noise" ] && files+=("$noise")
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python_frames_vs_pillow.py" "${files[@]}"
