#!/usr/bin/env bash
# Peak memory of velcor-cli on crafted inputs (tiny files that ask for huge pictures, many tiny
# frames, many tiny comment blocks, 3 GB files with and without a GIF signature): each run of
# `convert` and `info --json` must stay at or below 1.1 GB whatever the input asks for, and
# end with a message (exit 0 or 1, never a crash). Prints seconds, peak memory (maximum
# resident set, from GNU time) and the exit status of every run.
# Usage: bench/hostile-memory.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build-bench}")
cli="$build/cli/velcor-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limit_kb=$((1100 * 1000 * 1000 / 1024))

python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def gif(frames, bits=4, extra=b''):
    head = b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0x80 | (bits - 1), 0, 0) + bytes(3 << bits)
    body = b''.join(b'\x2c' + struct.pack('<HHHHB', 0, 0, w, h, 0) + bytes([max(bits, 2)]) +
                    b'\x01\x00\x00' for (w, h) in frames)
    return head + body + extra + b'\x3b'
def save(name, data):
    open(f'{work}/{name}', 'wb').write(data)
# A 1 x 1 frame, then four frames of 45000 x 45000 pixels at 4 bits: 137 bytes.
save('huge-frames.gif', gif([(1, 1)] + [(45000, 45000)] * 4))
# One frame of 65535 x 65535 pixels at 1 bit.
save('huge-1bit.gif', gif([(65535, 65535)], bits=1))
# About 14 MB of 1 x 1 frames.
save('tiny-frames.gif', gif([(1, 1)] * 1_000_000))
# 40 MB of one-byte comment sub-blocks after a frame.
save('comment-blocks.gif', gif([(1, 1)], extra=b'\x21\xfe' + b'\x01x' * 20_000_000 + b'\x00'))
PY
# 3 GB without data (sparse): not a GIF, and a GIF signature followed by nothing.
printf 'not a GIF' > "$work/big.bin" && truncate -s 3G "$work/big.bin"
printf 'GIF89a' > "$work/big.gif" && truncate -s 3G "$work/big.gif"

status=0
printf '%-20s %-8s %8s %10s %5s\n' input command seconds "peak MB" exit
for input in huge-frames.gif huge-1bit.gif tiny-frames.gif comment-blocks.gif big.bin big.gif; do
    for command in convert info; do
        arguments=("$command")
        [ "$command" = convert ] && arguments+=(-f -o "$work/out.dib") || arguments+=(--json)
        set +e
        /usr/bin/time -f '%e %M' -o "$work/time.txt" "$cli" "${arguments[@]}" "$work/$input" \
            >/dev/null 2>"$work/err.txt"
        code=$?
        set -e
        read -r seconds peak_kb < <(tail -n 1 "$work/time.txt")
        printf '%-20s %-8s %8s %10d %5d\n' "$input" "$command" "$seconds" $((peak_kb / 1024)) "$code"
        if [ "$peak_kb" -gt "$limit_kb" ] || [ "$code" -gt 1 ]; then
            echo "  over 1.1 GB or not a clean exit: $(head -c 300 "$work/err.txt")"
            status=1
        fi
    done
done
exit $status
