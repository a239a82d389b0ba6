#!/usr/bin/env bash
# Instructions per recording pass, counted by callgrind: the same figure on a
# loaded machine as on an idle one, so a change's effect shows even while other
# work shares the machine. Each figure is the difference between runs of two
# snapshot counts, divided by the difference of the counts. Only the
# program's own instructions count (the kernel's work is not seen here).
# Usage: bench/instructions.sh [build-dir] [zolt options...]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count() { # snapshots options...
    local n=$1
    shift
    rm -f "$work/z.zolt"
    ZOLTDEBUG=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "$build/zolt" -F "$work/z.zolt" -s 0 -c "$n" "$@" 2>&1 >/dev/null |
        awk '/Collected/ { print $NF }'
}
per_pass() { # label options...
    local label=$1 a b
    shift
    a=$(count 5 "$@")
    b=$(count 25 "$@")
    printf '%-24s %12.0f instructions per pass\n' "$label" "$(echo "($b - $a) / 20" | bc -l)"
}
if [ $# -gt 0 ]; then
    per_pass "zolt $*" "$@"
else
    per_pass "zolt" 
    per_pass "zolt -t" -t
fi
