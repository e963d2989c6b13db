#!/usr/bin/env bash
# Draws the README's picture: the whole editor after the demo programme has played for a
# while, written to docs/editor.png. Builds the demo first (only what it needs).
#
#   scripts/readme-picture.sh [build dir]
#
# QUAVREL_PICTURE_SECONDS sets how long the programme plays first (default 14.9: the
# music-like passage of its second loop, with the first loop still in the history).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}
seconds=${QUAVREL_PICTURE_SECONDS:-14.9}

"$root/scripts/setup.sh"
QUAVREL_BUILD_TARGET=quavrel_demo "$root/scripts/build.sh" "$build_dir"

pngs=$(mktemp -d "${TMPDIR:-/tmp}/quavrel-picture-XXXXXX")
trap 'rm -rf "$pngs"' EXIT

# --check: a view left blank, or without the programme in it, fails here rather than in the README.
"$root/tools/with-xvfb.sh" "$build_dir/tools/quavrel_demo" --seconds "$seconds" --png-dir "$pngs" --check

mkdir -p "$root/docs"
cp "$pngs/editor.png" "$root/docs/editor.png"
echo "wrote $root/docs/editor.png"
