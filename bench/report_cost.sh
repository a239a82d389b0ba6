#!/usr/bin/env bash
# Prints what zolt-report costs on long recordings: wall time and peak memory
# to write the HTML report (and each export) of a week at 5 minutes (2,016
# snapshots, 64 CPUs, 300 disks) and of a day at 1 second (86,400 snapshots,
# 16 CPUs, 4 disks), and the size of each file. The recordings are made up
# by bench/make_recording.cpp in the documented line formats.
# Usage: bench/report_cost.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
report=$build/src/report/zolt-report
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -Wall -Wextra -o "$work/make_recording" "$here/make_recording.cpp"

mb() { echo "scale=1; $1 / 1048576" | bc; }
measure() { # label command...
    local label=$1
    shift
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" 2>/dev/null
    read -r secs kb <"$work/time"
    printf '  %-22s %7.2f s  %8.1f MB peak\n' "$label" "$secs" "$(echo "scale=1; $kb / 1024" | bc)"
}

for run in "week-5min 2016 300 64 300" "day-1s 86400 1 16 4"; do
    set -- $run
    name=$1
    "$work/make_recording" "$2" "$3" "$4" "$5" >"$work/$name.zolt"
    echo "$name: $2 snapshots, $4 CPUs, $5 disks, recording $(mb "$(stat -c %s "$work/$name.zolt")") MB"
    measure "HTML report" "$report" "$work/$name.zolt" -o "$work/$name.html"
    measure "OpenMetrics export" "$report" --export openmetrics "$work/$name.zolt" -o "$work/$name.om"
    measure "InfluxDB export" "$report" --export influx "$work/$name.zolt" -o "$work/$name.influx"
    printf '  %-22s %7s MB\n' "HTML size" "$(mb "$(stat -c %s "$work/$name.html")")"
    printf '  %-22s %7s MB\n' "OpenMetrics size" "$(mb "$(stat -c %s "$work/$name.om")")"
    printf '  %-22s %7s MB\n' "InfluxDB size" "$(mb "$(stat -c %s "$work/$name.influx")")"
    if command -v chromium >/dev/null; then
        # Time for a browser to open the report and draw every chart.
        flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-sync
               --disable-component-update --user-data-dir="$work/profile" --virtual-time-budget=60000)
        [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
        t0=$(date +%s%N)
        chromium "${flags[@]}" --dump-dom "file://$work/$name.html" >/dev/null 2>&1
        t1=$(date +%s%N)
        printf '  %-22s %7.2f s\n' "Chromium load and draw" "$(echo "scale=2; ($t1 - $t0) / 1000000000" | bc)"
        rm -rf "$work/profile"
    fi
done
