#!/usr/bin/env bash
# CPU time per snapshot of zolt against the floor (bench/floor.c: only reading
# the same kernel files) and against other recorders, with K extra sleeping
# processes. Each figure is the difference of two runs with different snapshot
# counts, divided by the difference of the counts, so start-up and the
# configuration capture cancel out. Commands alternate within each round.
# Usage: bench/compare.sh [build-dir]
#   K_LIST="0 1000 3000 10000"  extra sleeping processes
#   ROUNDS=3                    runs of each command (median, min, max)
#   TOOLS="zolt zolt-t floor floor-procs sadc pidstat top collectl atop"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zolt=$build/zolt
k_list=${K_LIST:-0 1000 3000 10000}
rounds=${ROUNDS:-3}
tools=${TOOLS:-zolt zolt-t floor floor-procs sadc pidstat top collectl atop}
[ -x "$zolt" ] || { echo "no zolt at $zolt: build it first (cmake --build build)" >&2; exit 1; }

# The other recorders come from Debian's packages.
want=()
for p in sysstat procps collectl atop gcc; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || want+=("$p")
done
if [ ${#want[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${want[@]}" >/dev/null 2>&1 ||
            echo "warning: could not install ${want[*]}" >&2
    else
        echo "not installed (left out): ${want[*]}; install with: sudo apt-get install ${want[*]}" >&2
    fi
fi

work=$(mktemp -d)
sleepers_pid=
cleanup() {
    [ -n "$sleepers_pid" ] && { exec 9>&- || true; wait "$sleepers_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT
for c in floor usage sleepers; do cc -O2 -o "$work/$c" "$here/$c.c"; done
sadc=/usr/lib/sysstat/sadc

# cmd TOOL N: the command line of TOOL for N snapshots.
cmd() {
    local n=$1
    case $tool in
    zolt) echo "env ZOLTDEBUG=1 $zolt -F $work/z.zolt -s 0 -c $n" ;;
    zolt-t) echo "env ZOLTDEBUG=1 $zolt -F $work/z.zolt -t -s 0 -c $n" ;;
    floor) echo "$work/floor $n" ;;
    floor-procs) echo "$work/floor $n procs" ;;
    sadc) echo "$sadc -S XALL 1 $n $work/sa.data" ;;
    pidstat) echo "pidstat -urdl 1 $n" ;;
    top) echo "top -b -d 1 -n $n" ;;
    collectl) echo "collectl -sZ -i1:1 -c $n" ;;
    atop) echo "atop -w $work/atop.raw 1 $n" ;;
    esac
}
available() {
    case $tool in
    zolt | zolt-t | floor | floor-procs) return 0 ;;
    sadc) [ -x "$sadc" ] ;;
    *) command -v "$tool" >/dev/null ;;
    esac
}
# Snapshot counts: tools at 1-second intervals take one second a snapshot.
counts() {
    case $tool in
    zolt | zolt-t | floor | floor-procs) echo "10 ${FAST_N:-110}" ;;
    *) echo "2 ${SLOW_N:-7}" ;;
    esac
}
# measure N: "cpu_ms rss_kb" of one run.
measure() {
    rm -f "$work/z.zolt" "$work/sa.data" "$work/atop.raw"
    # shellcheck disable=SC2046
    "$work/usage" $(cmd "$1") </dev/null 2>&1 >/dev/null | tail -1
}

floor_of() { # K kind -> floor ms for the ratio
    echo "${floor_ms[$1.$2]:-0}"
}
declare -A floor_ms
printf '%-12s %6s %10s %18s %9s %9s\n' tool K "ms/snap" "(min - max)" "RSS MB" "x floor"
for k in $k_list; do
    if [ "$k" -gt 0 ]; then
        exec 9> >("$work/sleepers" "$k" >"$work/ready")
        sleepers_pid=$!
        for _ in $(seq 600); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
    fi
    declare -A per=() rss=()
    for r in $(seq "$rounds"); do
        for tool in $tools; do
            available || continue
            read -r n1 n2 <<<"$(counts)"
            read -r a _ <<<"$(measure "$n1")"
            read -r b m <<<"$(measure "$n2")"
            per[$tool]+="$(echo "($b - $a) / ($n2 - $n1)" | bc -l) "
            rss[$tool]=$m
        done
    done
    for tool in $tools; do
        [ -n "${per[$tool]:-}" ] || continue
        read -r med lo hi <<<"$(printf '%s\n' ${per[$tool]} | sort -g |
            awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }')"
        case $tool in floor) floor_ms[$k.sys]=$med ;; floor-procs) floor_ms[$k.procs]=$med ;; esac
        case $tool in zolt | floor | sadc) kind=sys ;; *) kind=procs ;; esac
        f=$(floor_of "$k" $kind)
        ratio=$(awk -v a="$med" -v f="$f" 'BEGIN { if (f > 0) printf "%.2f", a / f; else print "-" }')
        printf '%-12s %6d %10.3f %8.3f - %-8.3f %9.1f %9s\n' "$tool" "$k" "$med" "$lo" "$hi" \
            "$(echo "${rss[$tool]} / 1024" | bc -l)" "$ratio"
    done
    unset per rss
    if [ -n "$sleepers_pid" ]; then
        exec 9>&-
        wait "$sleepers_pid" 2>/dev/null || true
        sleepers_pid=
    fi
done
