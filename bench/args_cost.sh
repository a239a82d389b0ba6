#!/usr/bin/env bash
# Prints what the command lines of -T cost: K sleeping processes are all
# ranked (-C names them), and a run of two snapshots (the baseline and the
# first ranked one) is timed with -T and without it.
# Usage: bench/args_cost.sh [zolt-binary] [K]
set -euo pipefail
zolt=$(realpath "${1:-build/zolt}")
k=${2:-2000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'exec 9>&-; wait 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -o "$work/sleepers" "$here/sleepers.c"
exec 9> >(exec "$work/sleepers" "$k" >"$work/ready")
until grep -q ready "$work/ready" 2>/dev/null; do sleep 0.1; done
echo "$(cat "$work/ready") sleeping processes, $(ls /proc | grep -c '^[0-9]') in all"
for opts in "-t -C sleepers" "-t -C sleepers -T"; do
    t0=$(date +%s%N)
    (cd "$work" && ZOLTDEBUG=1 "$zolt" -F out.zolt -s 1 -c 2 $opts >/dev/null 2>&1)
    t1=$(date +%s%N)
    printf '%-19s %7.2f s for two snapshots (1 s apart)  %5d TOP  %5d UARG lines\n' "$opts" \
        "$(echo "($t1 - $t0) / 1000000000" | bc -l)" "$(grep -c '^TOP,' "$work/out.zolt")" \
        "$(grep -c '^UARG,T' "$work/out.zolt" || true)"
done
