#!/usr/bin/env bash
# Prints what one recording pass costs in wall time, on this machine's /proc
# and on a 256-CPU fixture machine. The clock of the test seam makes the interval
# instant, so the figures are the work of the passes alone.
# Usage: bench/pass_cost.sh [build-dir] [passes]
set -euo pipefail
build=${1:-build}
passes=${2:-2000}
seam=$build/tests/zolt_seam
fixtures=$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/big/proc"
cp "$fixtures/big-smp/stat.1" "$work/big/proc/stat"
cp "$fixtures/modern/uptime.1" "$work/big/proc/uptime"
cp "$fixtures/modern/loadavg.1" "$work/big/proc/loadavg"

run() { # name root
    local name=$1 root=$2 t0 t1
    for n in 10 "$passes"; do
        t0=$(date +%s%N)
        ZOLTDEBUG=1 ZOLT_ROOT=$root ZOLT_TEST_CLOCK=1204725900 \
            "$seam" -F "$work/out.zolt" -c "$n" -s 0 >/dev/null 2>&1
        t1=$(date +%s%N)
        eval "ns_$n=\$((t1 - t0))"
    done
    # The difference between a long and a short run is the passes' own cost.
    local per=$(( (ns_$passes - ns_10) / (passes - 10) ))
    printf '%-10s %8d passes  %8.1f us per pass  %6d lines per pass\n' "$name" "$passes" \
        "$(echo "$per / 1000" | bc -l)" "$(( $(grep -c . "$work/out.zolt") / passes ))"
}
run "this-host" ""
run "256-cpus" "$work/big"
