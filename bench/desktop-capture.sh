#!/usr/bin/env bash
# The desktop program's capture under a virtual display: Load to the "opened" box beside the
# animation's own time, and Capture now, for the corpus files that show them best.
set -euo pipefail
build=${1:-build-bench}
corpus=${VELCOR_CORPUS:-$(dirname "$0")/../../shared/corpus}
program="$build/bench/bench_desktop_capture"
[ -x "$program" ] || { echo "desktop-capture: $program is not built" >&2; exit 1; }
[ -d "$corpus" ] || { echo "desktop-capture: no corpus at $corpus (set VELCOR_CORPUS)"; exit 0; }
run() { xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb "$program" "$@" 2>/dev/null; }
for gif in sprite-64x64x120.gif screencap-640x360x60.gif; do
    run timed "$corpus/$gif"
done
run now "$corpus/gifplayer-muybridge.gif"
