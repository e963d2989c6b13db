#!/usr/bin/env bash
# Runs a command on a private Xvfb screen (1920 x 1200, 24-bit) with a fresh home folder,
# so it never touches the user's display or settings. Usage: with-xvfb.sh command [args...]
set -euo pipefail

home=$(mktemp -d "${TMPDIR:-/tmp}/quavrel-xvfb-XXXXXX")
xvfb_pid=""

cleanup()
{
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

# -displayfd lets the server pick a free display itself, so parallel runs never collide.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$home/display" 2>"$home/xvfb.log" &
xvfb_pid=$!

for _ in $(seq 200); do
    [[ -s "$home/display" ]] && break
    sleep 0.05
done

if [[ ! -s "$home/display" ]]; then
    echo "Xvfb did not start:"
    cat "$home/xvfb.log"
    exit 1
fi

export DISPLAY=":$(head -n 1 "$home/display")"
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
mkdir -p "$XDG_CONFIG_HOME"

"$@"
