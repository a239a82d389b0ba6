#!/usr/bin/env bash
# Writes whole recordings of stepped fixture machines into a directory, one
# file per command line, so that a change meant to make zolt faster can be
# checked to change no byte of its output:
#   bench/outputs.sh build ref   (before)   bench/outputs.sh build new   (after)
#   diff -r ref new
# Each machine is a set of data roots (steps 0..3) made of the repository's
# fixtures, over the seam's clock. The filesystem figures of mount points
# (statfs of directories of this machine) and the configuration capture
# (commands of this machine) vary from run to run and are left out.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mkdir -p "${2:-outputs}" && cd "${2:-outputs}" && pwd)
fixtures=$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures
seam=$build/tests/zolt_seam
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C ZOLTDEBUG=1 USER=tester
unset ZOLT ZOLTBUG1 ZOLT_START ZOLT_END ZOLT_SNAP ZOLT_ONE_IN ZOLT_TIMESTAMP ZOLT_ROOT
export ZOLT_TEST_CLOCK=1204725900 ZOLT_TEST_HOST=alpha.example.com
export ZOLT_TEST_UNAME='Linux|alpha|2.6.39-rc4|#1 SMP PREEMPT Mon Apr 25 13:58:04 EDT 2011|ppc64'

put() { mkdir -p "$(dirname "$1")" && cp "$fixtures/$2" "$1"; }

# An x86-like machine with every source: steps 0 and 1 the first readings,
# 2 the second, 3 the first again (counters going back).
for n in 0 1 2 3; do
    r=$([ "$n" = 2 ] && echo 2 || echo 1)
    d=$work/modern/$n
    put "$d/proc/stat" "modern/stat.$r"
    put "$d/proc/uptime" "modern/uptime.$r"
    put "$d/proc/loadavg" "modern/loadavg.$r"
    put "$d/proc/meminfo" "modern/meminfo.$r"
    put "$d/proc/vmstat" "modern/vmstat.$r"
    put "$d/proc/cpuinfo" modern/cpuinfo
    put "$d/proc/version" modern/version
    put "$d/proc/partitions" modern/partitions
    put "$d/proc/diskstats" "disk-steps/diskstats.$n"
    put "$d/proc/net/dev" "network/net_dev.$((n < 3 ? n + 1 : 3))"
    put "$d/proc/net/rpc/nfs" "nfs/nfs.$r"
    put "$d/proc/net/rpc/nfsd" "nfs/nfsd.$r"
    put "$d/etc/mtab" modern/mtab
    cp -r "$fixtures/procs/." "$d/proc/"
done
# Processes busy between steps 1 and 2, with ties, so the ranking shows.
for f in "$work"/modern/2/proc/[0-9]*/stat; do
    awk '{ i = 0; for (k = 1; k <= length($0); k++) if (substr($0, k, 2) == ") ") i = k
           head = substr($0, 1, i + 1); n = split(substr($0, i + 2), f, " ")
           f[8] += 50; f[12] += 300 + (length(head) % 3) * 100; f[13] += 20
           line = head f[1]; for (k = 2; k <= n; k++) line = line " " f[k]; print line }' \
        "$f" >"$f.new" && mv "$f.new" "$f"
done
# A PowerPC partition with its configuration file.
for n in 0 1 2 3; do
    r=$([ "$n" = 2 ] && echo 2 || echo 1)
    d=$work/lpar/$n
    put "$d/proc/stat" "power-lpar/stat.$r"
    put "$d/proc/ppc64/lparcfg" "power-lpar/lparcfg.$r"
    put "$d/proc/cpuinfo" power-lpar/cpuinfo
    put "$d/proc/version" power-lpar/version
    put "$d/proc/meminfo" "power-lpar/meminfo.$r"
    put "$d/proc/uptime" "modern/uptime.$r"
    put "$d/proc/loadavg" "modern/loadavg.$r"
done
# 3,000 generated processes, some gone and some new at each step, with ties.
for n in 0 1 2 3; do
    d=$work/many/$n
    put "$d/proc/stat" "modern/stat.$([ "$n" = 2 ] && echo 2 || echo 1)"
    mkdir -p "$d/proc"
    (cd "$d/proc" && seq 0 2999 | awk -v n="$n" '{ print 100 + $1 * 7 + ($1 % 5 == n ? 3 : 0) }' |
        xargs mkdir)
    awk -v n="$n" -v root="$d/proc" 'BEGIN {
        for (i = 0; i < 3000; i++) {
            pid = 100 + i * 7 + (i % 5 == n ? 3 : 0)
            dir = root "/" pid
            t = n * ((i * 37) % 101) + (i % 3); m = n * (i % 13)
            printf "%d (p%d x) S 1 %d %d 0 -1 4194560 %d 0 0 0 %d %d 0 0 20 0 1 0 %d 1000 %d 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 %d 0 0 0 0 0\n", pid, i % 97, pid, pid, m, t, t % 7, i, i % 50, i % 15 > dir "/stat"
            printf "%d %d %d 1 0 %d 0\n", 1000 + i, i % 50, i % 9, i % 11 > dir "/statm"
            close(dir "/stat"); close(dir "/statm")
        } }'
done
printf 'g1 sda sdc\ng2 nvme0n1 sdb\n' >"$work/groups"

run() { # name machine options...
    local name=$1 machine=$2
    shift 2
    rm -rf "$work/run" && mkdir "$work/run"
    (cd "$work/run" && ZOLT_TEST_STEPS=$work/$machine "$seam" -F out.zolt "$@" \
        >stdout 2>stderr) || true
    {
        echo "== stdout"; cat "$work/run/stdout"
        echo "== stderr"; cat "$work/run/stderr"
        echo "== recording"
        grep -vE '^BBBP,[0-9]+,(lsb_release|fdisk-l|ifconfig)' "$work/run/out.zolt" |
            grep -vE '^(JFSFILE,T|rrdtool update jfsfile.rrd)' || true
    } >"$out/$name"
}
run plain modern -s 10 -c 4
run top modern -s 10 -c 4 -t
run top-args modern -s 10 -c 4 -T
run nfs modern -s 10 -c 4 -N
run groups modern -s 10 -c 4 -g ../groups
run all modern -s 10 -c 4 -t -N -g ../groups
run rrd modern -s 10 -c 4 -R -t -N -g ../groups
run many many -s 10 -c 4 -t
run many-size many -s 10 -c 4 -t -C p1:p2
run lpar lpar -s 5 -c 4
run lpar-top lpar -s 5 -c 4 -t -N
ls "$out" | wc -l
