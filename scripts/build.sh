#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh <build dir> [cmake options...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift

# One ccache shared by every checkout and build tree of the project.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" > "$build_dir.configure.log" 2>&1 \
    || { cat "$build_dir.configure.log"; exit 1; }
# QUAVREL_BUILD_TARGET builds one target (and what it needs) instead of everything.
cmake --build "$build_dir" --parallel "${QUAVREL_JOBS:-$(nproc)}" ${QUAVREL_BUILD_TARGET:+--target "$QUAVREL_BUILD_TARGET"}
