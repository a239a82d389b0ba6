#!/usr/bin/env bash
# CPU time per snapshot of a recording with the cgroups section on 200
# cgroups (made here under this machine's hierarchies, removed after) against
# the same recording with the section off (--cgroups 0). Each figure is the
# difference of two runs with different snapshot counts over the difference
# of the counts, so start-up cancels out; the median of ROUNDS rounds.
# Needs root (it makes cgroups).
# Usage: bench/cgroup_cost.sh [build-dir]     N=200 ROUNDS=5
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zolt=$build/zolt
n=${N:-200}
rounds=${ROUNDS:-5}
work=$(mktemp -d)
made=()
cleanup() {
    for d in "${made[@]}"; do find "$d" -depth -type d -exec rmdir {} + 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/usage" "$here/usage.c"

# Every cgroup hierarchy mounted, v1 and v2: a parent at the first level and
# N cgroups below it, so the default depth of 2 reads them all.
while read -r dir; do
    mkdir "$dir/zolt-bench-$$" 2>/dev/null || continue
    made+=("$dir/zolt-bench-$$")
    for i in $(seq "$n"); do mkdir "$dir/zolt-bench-$$/c$i"; done
done < <(awk '$0 ~ / - cgroup2? / { print $5 }' /proc/self/mountinfo)
[ ${#made[@]} -gt 0 ] || { echo "no cgroup hierarchy could be written to (needs root)" >&2; exit 1; }

measure() { # count args...: cpu ms of one run
    local c=$1
    shift
    rm -f "$work/z.zolt"
    ZOLTDEBUG=1 "$work/usage" "$zolt" -F "$work/z.zolt" -s 0 -c "$c" "$@" </dev/null 2>&1 >/dev/null |
        tail -1 | cut -d' ' -f1
}
per_snap() { # args...: ms per snapshot
    local a b
    a=$(measure 10 "$@")
    b=$(measure 210 "$@")
    echo "($b - $a) / 200" | bc -l
}
declare -A all
for _ in $(seq "$rounds"); do
    all[off]+="$(per_snap --cgroups 0) "
    all[on]+="$(per_snap) "
done
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# $n cgroups in each of ${#made[@]} hierarchies; recording with -s 0"
printf '%-22s %8s %21s\n' run "ms/snap" "(min - max)"
for k in off on; do
    # shellcheck disable=SC2086
    read -r mid low high <<<"$(printf '%s\n' ${all[$k]} | sort -g |
        awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }')"
    printf '%-22s %8.3f   (%7.3f - %7.3f)\n' "cgroups $k" "$mid" "$low" "$high"
done
