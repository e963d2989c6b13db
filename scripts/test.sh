#!/usr/bin/env bash
# Installs what is needed, builds Release and runs every test; then builds the threaded
# tests with ThreadSanitizer and runs them again.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUAVREL_JOBS:-$(nproc)}
"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && xvfb-run -a -s "-screen 0 1920x1200x24" \
    ctest --output-on-failure --parallel "$jobs" --timeout 300)

if [[ "${QUAVREL_SKIP_TSAN:-0}" != 1 ]]; then
    QUAVREL_BUILD_TARGET=quavrel_tests \
        "$root/scripts/build.sh" "$root/build-tsan" -DQUAVREL_SANITIZER=thread -DQUAVREL_BUILD_BENCH=OFF
    (cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        xvfb-run -a -s "-screen 0 1920x1200x24" \
        ctest --output-on-failure --parallel "$jobs" --timeout 600 -R 'Threads\.')
fi
