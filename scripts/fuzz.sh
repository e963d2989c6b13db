#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan and UBSan) and runs them.
# Usage: scripts/fuzz.sh [seconds per harness] [harness...]
#   harnesses: outside_text plugin_state project_file templates crash_reports logo folder_listing logo_image
#              settings_files vst3_state (all by default)
# QUAVREL_FUZZ_PARALLEL harnesses run at once (3 by default); QUAVREL_JOBS compile jobs.
# Each harness keeps what it learns in build-fuzz/runs/<harness>/corpus, and a crash,
# leak or time-out it finds in build-fuzz/runs/<harness>/; its log is beside them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
harnesses=("$@")
((${#harnesses[@]} > 0)) || harnesses=(outside_text plugin_state project_file templates crash_reports logo folder_listing logo_image
    settings_files vst3_state)
build_dir=${QUAVREL_FUZZ_BUILD_DIR:-$root/build-fuzz}

# clang and its runtime libraries (libFuzzer, ASan, UBSan) besides what every build needs;
# icon themes whose scalable icons seed the logo harnesses.
"$root/scripts/setup.sh" clang libclang-rt-14-dev adwaita-icon-theme tango-icon-theme

CC=clang CXX=clang++ QUAVREL_BUILD_TARGET=quavrel_fuzzers "$root/scripts/build.sh" "$build_dir" \
    -DQUAVREL_FUZZ=ON -DQUAVREL_BUILD_TESTS=OFF -DQUAVREL_BUILD_BENCH=OFF

# libFuzzer's limits: one allocation past 64 MB, or an input that takes longer than 2 s, is a
# fault the harness reports. A harness that needs others gets them here, before the default;
# they follow the common options, so they win.
limits_of() {
    case $1 in
        # A settings tree is taken only when written again within 64 KB. A longer state
        # takes tens of milliseconds under the sanitizers where a short one takes a fraction
        # of one, and meets no limit of the reader but the plain size caps.
        plugin_state) echo "-malloc_limit_mb=64 -timeout=2 -max_len=65536" ;;
        # A logo is read, checked, built and drawn within a second and 256 MB.
        logo|logo_image) echo "-malloc_limit_mb=64 -timeout=1 -rss_limit_mb=256" ;;
        *) echo "-malloc_limit_mb=64 -timeout=2" ;;
    esac
}

# A folder of seeds from what is installed, made once: the logo harnesses start from real
# files no one here wrote, the icon themes' SVG files and their smallest PNG files.
seed_folder() {
    local seeds="$build_dir/runs/$1/seeds" find_args
    case $1 in
        logo) find_args=(-name '*.svg') ;;
        logo_image) find_args=(-name '*.png' -path '*16x16*') ;;
        *) return 0 ;;
    esac
    if [[ ! -d "$seeds" ]]; then
        mkdir -p "$seeds"
        find /usr/share/icons/Adwaita /usr/share/icons/Tango -type f "${find_args[@]}" -print0 2>/dev/null |
            while IFS= read -r -d '' file; do
                cp "$file" "$seeds/$(md5sum <<< "$file" | cut -c1-16).${file##*.}"
            done
    fi
    echo "$seeds"
}

run_one() {
    local harness=$1 work="$build_dir/runs/$1"
    mkdir -p "$work/corpus"
    # ASan holds up to 256 MB of what is freed from reuse: under a memory limit of its own a harness holds less.
    [[ "$(limits_of "$harness")" != *-rss_limit_mb* ]] || export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    # A crash input from the source tree that fails again shows at once, not after a search.
    "$build_dir/fuzz/quavrel_fuzz_$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=262144 \
        -dict="$root/fuzz/outside.dict" -print_final_stats=1 -artifact_prefix="$work/" $(limits_of "$harness") \
        "$work/corpus" "$root/fuzz/corpus/$harness" "$root/fuzz/crashes/$harness" $(seed_folder "$harness") > "$work/log.txt" 2>&1
    local status=$?
    echo "$harness: $(grep -E '^stat::number_of_executed_units' "$work/log.txt" | awk '{print $2}') runs, exit $status"
    return $status
}
export -f limits_of seed_folder run_one
export build_dir seconds root

printf '%s\n' "${harnesses[@]}" | xargs -P "${QUAVREL_FUZZ_PARALLEL:-3}" -I{} bash -c 'run_one {}'
