#!/usr/bin/env bash
# Plays the demo for 12 seconds on a private Xvfb screen and prints the share of one core the
# message thread used between seconds 3 and 11 (its CPU time over wall time, from /proc),
# beside the other threads' share and the machine's load.
#
#   tools/demo/message-thread-cpu.sh [build dir]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
demo=${1:-$root/build}/tools/quavrel_demo
out=$(mktemp -d "${TMPDIR:-/tmp}/quavrel-cpu-XXXXXX")
trap 'rm -rf "$out"' EXIT

# Fields 14 and 15 of a stat line are user and system time in clock ticks; the name in
# field 2 may hold spaces, so the fields are counted after its closing bracket.
ticks() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }

measure()
{
    "$demo" --seconds 12 > "$out/demo.log" 2>&1 &
    local pid=$! hz
    hz=$(getconf CLK_TCK)
    sleep 3
    local load0 main0 all0 t0
    load0=$(cut -d' ' -f1 /proc/loadavg)
    t0=$(date +%s.%N)
    main0=$(ticks "/proc/$pid/task/$pid/stat")
    all0=$(ticks "/proc/$pid/stat")
    sleep 8
    local t1 main1 all1 load1
    t1=$(date +%s.%N)
    main1=$(ticks "/proc/$pid/task/$pid/stat")
    all1=$(ticks "/proc/$pid/stat")
    load1=$(cut -d' ' -f1 /proc/loadavg)
    wait "$pid"
    awk -v m="$((main1 - main0))" -v a="$((all1 - all0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" \
        -v l0="$load0" -v l1="$load1" 'BEGIN {
            wall = t1 - t0
            printf "message thread %.1f %% of one core, other threads %.1f %%, over %.2f s; load %s -> %s\n",
                   100 * m / hz / wall, 100 * (a - m) / hz / wall, wall, l0, l1 }'
}

export -f measure ticks
export demo out
"$root/tools/with-xvfb.sh" bash -c measure
