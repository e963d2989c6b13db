#!/usr/bin/env bash
# Starts the stand-alone application, waits for its window to be mapped, asks it to quit
# with SIGINT (which JUCE's stand-alone application turns into a normal quit) and checks
# that it exits cleanly and in time. Needs DISPLAY; run it through with-xvfb.sh.
# Usage: check-standalone.sh path/to/Quavrel
set -uo pipefail

app=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$app" >"$log" 2>&1 &
pid=$!

shown=""
for _ in $(seq 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAILED: the application exited before showing its window"
        cat "$log"
        exit 1
    fi
    # A mapped top-level window named after the product, at least as large as the editor's minimum.
    shown=$(xwininfo -root -tree 2>/dev/null | grep -E '"Quavrel"' \
        | awk '{ if (match ($0, / [0-9]+x[0-9]+\+/)) { split (substr ($0, RSTART + 1, RLENGTH - 2), size, "x");
                 if (size[1] >= 700 && size[2] >= 450) { print; exit } } }')
    id=$(awk '{ print $1 }' <<<"$shown")
    if [[ -n "$id" ]] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        break
    fi
    shown=""
    sleep 0.1
done

if [[ -z "$shown" ]]; then
    echo "FAILED: no window appeared within 30 s"
    kill -KILL "$pid" 2>/dev/null
    cat "$log"
    exit 1
fi

echo "window: $shown"
sleep 1
kill -INT "$pid"

for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "FAILED: still running 15 s after being asked to quit"
    kill -KILL "$pid" 2>/dev/null
    cat "$log"
    exit 1
fi

wait "$pid"
status=$?

if [[ $status -ne 0 ]]; then
    echo "FAILED: exit status $status"
    cat "$log"
    exit 1
fi

echo "quit cleanly"
