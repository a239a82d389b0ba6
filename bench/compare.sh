#!/usr/bin/env bash
# CPU time per snapshot of zolt against the floor (bench/floor.c: the least
# reading of the same kernel files) and against other recorders, with K extra sleeping
# processes. Each figure is the difference of two runs with different snapshot
# counts, divided by the difference of the counts, so start-up and the
# configuration capture cancel out. Within a round every tool runs once, one
# after the other, so a load that comes and goes on the machine falls on all
# of them; the table gives the median of the rounds with their minimum and
# maximum, the peak resident set of the longer run, and the ratio to the floor
# (for the tools that read processes: to the floor that keeps each process's
# files open, and to the one that opens them each pass; for the others: to the
# floor that takes statfs of each mount point, and to the one that takes it
# through an O_PATH descriptor, as zolt does, in the column "x open"). zolt and the floors
# run with no wait (-s 0); the other recorders at their shortest interval,
# one second, which costs them more per snapshot (caches gone cold, a wake-up).
# Afterwards zolt's resident set and the descriptors it holds are taken at 100
# and at 10,000 snapshots.
# Usage: bench/compare.sh [build-dir]
#   K_LIST="0 1000 3000 10000"  extra sleeping processes
#   ROUNDS=3                    runs of each command (median, min, max)
#   TOOLS="zolt zolt-t floor floor-path floor-kept floor-procs sadc pidstat top"
#   SLOW_N=10                   snapshots of the longer run of the 1-second tools
#   RSS_CHECK=1                 the resident set check at the end (0: none)
#   ZOLT_BEFORE=path            another zolt (say, before a change) measured in the
#                               same rounds, as the tools before and before-t
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zolt=$build/zolt
k_list=${K_LIST:-0 1000 3000 10000}
rounds=${ROUNDS:-3}
tools=${TOOLS:-zolt zolt-t floor floor-path floor-kept floor-procs sadc pidstat top}
before=${ZOLT_BEFORE:-}
[ -z "$before" ] || tools="$tools before before-t"
slow_n=${SLOW_N:-10}
[ -x "$zolt" ] || { echo "no zolt at $zolt: build it first (cmake --build build)" >&2; exit 1; }

# The standard tools measured beside zolt come from Debian's packages.
want=()
for p in sysstat procps gcc bc; do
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
stop_sleepers() {
    if [ -n "$sleepers_pid" ]; then
        exec 9>&-
        wait "$sleepers_pid" 2>/dev/null || true
        sleepers_pid=
    fi
}
trap 'stop_sleepers; rm -rf "$work"' EXIT
for c in floor usage sleepers; do cc -O2 -o "$work/$c" "$here/$c.c"; done
sadc=/usr/lib/sysstat/sadc

# The command line of $tool for N snapshots. The other recorders sample at
# their shortest interval, one second; zolt and the floor do not wait at all.
cmd() {
    local n=$1
    case $tool in
    zolt) echo "env ZOLTDEBUG=1 $zolt -F $work/z.zolt -s 0 -c $n" ;;
    zolt-t) echo "env ZOLTDEBUG=1 $zolt -F $work/z.zolt -t -s 0 -c $n" ;;
    before) echo "env ZOLTDEBUG=1 $before -F $work/z.zolt -s 0 -c $n" ;;
    before-t) echo "env ZOLTDEBUG=1 $before -F $work/z.zolt -t -s 0 -c $n" ;;
    floor) echo "$work/floor $n" ;;
    floor-path) echo "$work/floor $n path" ;;
    floor-procs) echo "$work/floor $n procs" ;;
    floor-kept) echo "$work/floor $n kept" ;;
    sadc) echo "$sadc -S XALL 1 $n $work/sa.data" ;;
    pidstat) echo "pidstat -urdl 1 $n" ;;
    top) echo "top -b -d 1 -n $n" ;;
    esac
}
available() {
    case $tool in
    zolt | zolt-t | floor | floor-path | floor-procs | floor-kept | before | before-t) return 0 ;;
    sadc) [ -x "$sadc" ] ;;
    *) command -v "$tool" >/dev/null ;;
    esac
}
# The two snapshot counts of $tool at K extra processes: the longer run of
# the tools that do not wait lasts about a second or more, whatever K.
counts() {
    local k=$1
    case $tool in
    zolt | floor | floor-path | before) echo "100 2100" ;;
    zolt-t | floor-procs | floor-kept | before-t) echo "3 $((3 + (30000 / (k + 300) > 10 ? 30000 / (k + 300) : 10)))" ;;
    *) echo "2 $slow_n" ;;
    esac
}
# measure N: "cpu_ms rss_kb" of one run.
measure() {
    rm -f "$work/z.zolt" "$work/sa.data"
    # shellcheck disable=SC2046
    "$work/usage" $(cmd "$1") </dev/null 2>&1 >/dev/null | tail -1
}
start_sleepers() {
    [ "$1" -gt 0 ] || return 0
    rm -f "$work/ready"
    exec 9> >(exec "$work/sleepers" "$1" >"$work/ready")
    sleepers_pid=$!
    for _ in $(seq 600); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
    grep -q "ready $1" "$work/ready" || echo "warning: $(cat "$work/ready") of $1 sleepers" >&2
}

declare -A floor_ms
echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %6s %6s %10s %21s %8s %8s %8s\n' tool K procs "ms/snap" "(min - max)" "RSS MB" \
    "x floor" "x open"
for k in $k_list; do
    start_sleepers "$k"
    procs=$(ls /proc | grep -c '^[0-9]' || true)
    declare -A per=() rss=()
    for _ in $(seq "$rounds"); do
        for tool in $tools; do
            available || continue
            read -r n1 n2 <<<"$(counts "$k")"
            read -r a _ <<<"$(measure "$n1")"
            read -r b m <<<"$(measure "$n2")"
            per[$tool]+="$(echo "($b - $a) / ($n2 - $n1)" | bc -l) "
            rss[$tool]=$m
        done
    done
    declare -A mid=() low=() high=()
    for tool in $tools; do
        [ -n "${per[$tool]:-}" ] || continue
        # shellcheck disable=SC2086
        read -r mid[$tool] low[$tool] high[$tool] <<<"$(printf '%s\n' ${per[$tool]} | sort -g |
            awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)], v[1], v[NR] }')"
    done
    floor_ms[$k.sys]=${mid[floor]:-0}
    floor_ms[$k.procs]=${mid[floor-kept]:-0}
    floor_ms[$k.open]=${mid[floor-procs]:-0}
    floor_ms[$k.path]=${mid[floor-path]:-0}
    for tool in $tools; do
        [ -n "${per[$tool]:-}" ] || continue
        med=${mid[$tool]} lo=${low[$tool]} hi=${high[$tool]}
        case $tool in zolt | floor | floor-path | sadc | before) kind=sys ;; *) kind=procs ;; esac
        ratio() { awk -v a="$med" -v f="${1:-0}" 'BEGIN { if (f > 0) printf "%.2f", a / f; else print "-" }'; }
        r1=$(ratio "${floor_ms[$k.$kind]:-0}")
        r2=-
        if [ "$kind" = procs ]; then r2=$(ratio "${floor_ms[$k.open]:-0}"); else r2=$(ratio "${floor_ms[$k.path]:-0}"); fi
        printf '%-12s %6d %6d %10.3f %10.3f - %-8.3f %8.1f %8s %8s\n' "$tool" "$k" "$procs" "$med" \
            "$lo" "$hi" "$(echo "${rss[$tool]} / 1024" | bc -l)" "$r1" "$r2"
    done
    unset per rss mid low high
    stop_sleepers
done

# zolt's own peak resident set (VmHWM, KB) after 100 and after 10,000
# snapshots, read by its end command (a child of zolt) before it exits: the
# figures of wait4 also cover the commands of the configuration capture.
hwm() { # snapshots options...
    local n=$1
    shift
    rm -f "$work/z.zolt" "$work/hwm"
    printf '#!/bin/sh\ngrep VmHWM /proc/$PPID/status >%s\nls /proc/$PPID/fd | wc -l >>%s\n' \
        "$work/hwm" "$work/hwm" >"$work/hwm.sh"
    chmod +x "$work/hwm.sh"
    ZOLTDEBUG=1 ZOLT_END=$work/hwm.sh "$zolt" -F "$work/z.zolt" -s 0 -c "$n" "$@" \
        >/dev/null 2>&1 </dev/null
    awk 'NR == 1 { kb = $2 } NR == 2 { fds = $1 } END { print kb, fds }' "$work/hwm"
}
if [ "${RSS_CHECK:-1}" != 0 ]; then
    for opts in "" "-t"; do
        read -r r1 f1 <<<"$(hwm 100 $opts)"
        read -r r2 f2 <<<"$(hwm 10000 $opts)"
        printf '%-12s peak RSS %6d KB at 100 snapshots, %6d KB at 10,000: %+.1f %%; descriptors %d, %d\n' \
            "zolt $opts" "$r1" "$r2" "$(echo "($r2 - $r1) * 100 / $r1" | bc -l)" "$f1" "$f2"
    done
fi

# The pressure and cgroup sections at 200 cgroups (made under this machine's
# hierarchies by bench/cgroup_cost.sh, removed after; it needs root). The
# pressure section runs in both rows: a recording always takes it, and it
# reads four small files.
if [ "${CGROUP_CHECK:-1}" != 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        ROUNDS=${CGROUP_ROUNDS:-3} bash "$(dirname "$0")/cgroup_cost.sh" "$build"
    else
        echo "cgroups: left out (bench/cgroup_cost.sh makes cgroups and needs root)"
    fi
fi
