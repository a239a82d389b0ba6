#!/usr/bin/env bash
# The CPU share of zolt's screen with the top-processes panel against top at
# the same refresh, each in its own tmux window of the same size, with K extra
# sleeping processes. Each program's CPU is read from its own /proc/<pid>/stat
# at the start and end of the same interval, after a warm-up; the figures are
# percent of one CPU and the ratio to top.
# Usage: bench/interactive.sh [build-dir]
#   K=3000  SECONDS_RUN=60  REFRESH=2  MODES="3 1"  ZOLT_BEFORE=path (measured too)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
k=${K:-3000} run=${SECONDS_RUN:-60} refresh=${REFRESH:-2} modes=${MODES:-3 1}
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }
work=$(mktemp -d)
sock=zolt-bench-$$
cc -O2 -o "$work/sleepers" "$here/sleepers.c"
cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null || true
    exec 9>&- 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
exec 9> >(exec "$work/sleepers" "$k" >"$work/ready")
for _ in $(seq 600); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
hz=$(getconf CLK_TCK)
ticks() { awk '{ sub(/.*\) /, ""); split($0, f, " "); print f[12] + f[13] }' "/proc/$1/stat"; }

# name:command pairs, each run in a window of 200 x 60.
progs=()
for m in $modes; do
    keys=t
    [ "$m" = 1 ] && keys=t1
    progs+=("zolt-mode$m:env ZOLT=$keys $build/zolt -s $refresh")
    [ -z "${ZOLT_BEFORE:-}" ] || progs+=("before-mode$m:env ZOLT=$keys $ZOLT_BEFORE -s $refresh")
done
progs+=("top:top -d $refresh")
tmux -L "$sock" new-session -d -x 200 -y 60 -s bench "sleep 100000"
declare -A pid
for p in "${progs[@]}"; do
    name=${p%%:*}
    tmux -L "$sock" new-window -t bench -n "$name" "exec ${p#*:}"
done
sleep 1
for p in "${progs[@]}"; do
    name=${p%%:*}
    pid[$name]=$(tmux -L "$sock" list-panes -t "bench:$name" -F '#{pane_pid}')
done
sleep "$((refresh * 3))" # past the first drawings
declare -A t0
for name in "${!pid[@]}"; do t0[$name]=$(ticks "${pid[$name]}"); done
s0=$(date +%s.%N)
sleep "$run"
s1=$(date +%s.%N)
procs=$(ls /proc | grep -c '^[0-9]' || true)
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg), $procs processes, refresh $refresh s, $run s"
top_pct=$(awk -v a="${t0[top]}" -v b="$(ticks "${pid[top]}")" -v s0="$s0" -v s1="$s1" -v hz="$hz" \
    'BEGIN { printf "%.3f", (b - a) / hz / (s1 - s0) * 100 }')
for p in "${progs[@]}"; do
    name=${p%%:*}
    awk -v n="$name" -v a="${t0[$name]}" -v b="$(ticks "${pid[$name]}")" -v s0="$s0" -v s1="$s1" \
        -v hz="$hz" -v top="$top_pct" 'BEGIN {
            pct = (b - a) / hz / (s1 - s0) * 100
            printf "%-12s %7.3f %% of a CPU  %6.2f x top\n", n, pct, (top > 0 ? pct / top : 0) }'
done
for name in "${!pid[@]}"; do
    case $name in zolt* | before*) echo "$name descriptors $(ls "/proc/${pid[$name]}/fd" | wc -l)" ;; esac
done
