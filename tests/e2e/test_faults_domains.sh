#!/usr/bin/env bash
# Faults of the memory, storage, network and NFS files between passes: each
# vanishing, empty, full of binary bytes, of out-of-range numbers, one line of
# 100,000 digits, or two thousand times its length for a pass, then back;
# mount tables of the same kinds; disks and interfaces that come, go and
# move, each keeping its own figures; processes starting and ending by the
# hundred during top-processes passes on the real /proc. Every run ends with
# whole lines and whole snapshots.
. "$(dirname "$0")/lib.sh"
seam_env
export USER=tester
mkdir bin && cp "$ZOLT_SEAM" bin/zolt

# garbage KIND FILE: text no kernel writes (from the good FILE for "many").
garbage() {
    case $1 in
    empty) : >"$2" ;;
    binary) head -c 6000 "$ZOLT_BIN" >"$2" ;;
    numbers) {
        printf 'MemTotal: %s kB\nMemFree: -9223372036854775808 kB\nCached: 1e999\n' \
            "$(printf '9%.0s' $(seq 400))"
        printf 'pgpgin 99999999999999999999\npswpout -5\npgfault x\n'
        printf '   8 0 sda 99999999999999999999 -1 x 4 5 6\n8 1\n'
        printf 'major minor  #blocks  name\n\n   8 0 -5 sda 1e999 99999999999999999999\n'
        printf '  eth0: 99999999999999999999 -1 x\nlo:\n:\n'
        printf 'proc2 18 %s\nproc3 -22 -1 x 99999999999999999999\n' "$(printf '1 %.0s' $(seq 400))"
        printf '/dev/x %s ext4 rw 0 0\n' "$(printf '/a%.0s' $(seq 400))"
    } >"$2" ;;
    oneline) head -c 100000 /dev/zero | tr '\0' 7 >"$2" ;;
    many) local t; t=$(cat "$2"); for _ in $(seq 2000); do printf '%s\n' "$t"; done >"$2" ;;
    esac
}

# A whole machine at step N, in directory DIR/N; with "partitions" its disks
# are in /proc/partitions only, as on a 2.4 kernel.
machine() {
    local d=$1/$2 r=$(( $2 % 2 + 1 )) kind=${3:-}
    step_file "$d" proc/stat "modern/stat.$r"
    step_file "$d" proc/cpuinfo modern/cpuinfo
    step_file "$d" proc/version modern/version
    step_file "$d" proc/uptime "modern/uptime.$r"
    step_file "$d" proc/loadavg "modern/loadavg.$r"
    step_file "$d" proc/meminfo "modern/meminfo.$r"
    step_file "$d" proc/vmstat "modern/vmstat.$r"
    step_file "$d" proc/net/dev "modern/net_dev.$r"
    step_file "$d" proc/net/rpc/nfs "nfs/nfs.$r"
    step_file "$d" proc/net/rpc/nfsd "nfs/nfsd.$r"
    step_file "$d" etc/mtab modern/mtab
    if [ "$kind" = partitions ]; then
        step_file "$d" proc/partitions old-kernels/partitions-2.4.23-sard
    else
        step_file "$d" proc/diskstats "modern/diskstats.$r"
    fi
}

# no_nan NAME FILE: no data line holds a value that is not a number.
no_nan() {
    grep -E '^[A-Z_0-9]+,T[0-9]+,' "$2" | grep -iE ',(-?nan|-?inf)' | head -3 | while read -r l; do
        fail "$1: not a number: $l"
    done
}

# --- Each file vanishes or turns bad for one pass, then comes back.
faults_run() {
    local name=$1 kind=$2 files=$3 dir=$WORK/$1 n=0 file k
    machine "$dir" 0 "$kind"
    for file in $files; do
        for k in vanish empty binary numbers oneline many; do
            n=$((n + 1)); machine "$dir" $n "$kind"
            if [ $k = vanish ]; then rm "$dir/$n/$file"; else garbage $k "$dir/$n/$file"; fi
            n=$((n + 1)); machine "$dir" $n "$kind"
        done
    done
    ZOLT_TEST_STEPS=$dir ZOLTDEBUG=1 timeout 80 ./bin/zolt -F "$name.zolt" -c $n -s 5 -N \
        >"$name.out" 2>"$name.err"
    check "$name: status" 0 "$?"
    check "$name: snapshots" "$n" "$(grep -c '^ZZZZ' "$name.zolt")"
    # A recording stops its VM lines for good once /proc/vmstat cannot be
    # opened; every other section writes its lines in every pass.
    check_snapshots "$name" "$name.zolt" "" '^VM$'
    no_nan "$name" "$name.zolt"
}
faults_run files "" "proc/meminfo proc/vmstat proc/diskstats proc/net/dev proc/net/rpc/nfs proc/net/rpc/nfsd" &
faults_run partitions partitions "proc/partitions" &
# A mount table is read once, at start: each kind there, a short run.
for k in vanish empty binary numbers oneline many; do
    machine "$WORK/mtab-$k" 0
    if [ $k = vanish ]; then rm "$WORK/mtab-$k/0/etc/mtab"; else garbage $k "$WORK/mtab-$k/0/etc/mtab"; fi
    ZOLT_TEST_STEPS=$WORK/mtab-$k ZOLTDEBUG=1 timeout 30 ./bin/zolt -F mtab-$k.zolt -c 3 -s 5 \
        >mtab.out 2>mtab.err
    check "mount table $k: status" 0 "$?"
    check "mount table $k: snapshots" 3 "$(grep -c '^ZZZZ' mtab-$k.zolt)"
    check_snapshots "mount table $k" mtab-$k.zolt
done
wait
check "files: VM lines up to the pass /proc/vmstat vanished" 12 "$(grep -c '^VM,T' files.zolt)"

# --- Disks and interfaces that go, come back and move: pass 2 lacks sda and
# eth0, pass 3 brings them back behind a new device listed first, pass 5
# lists everything backwards. Each device's counters grow by its own step in
# every pass after the first (which follows start at once), so its figures
# are known: sda 100 KB/s, sdb 200, sdc 400 (4 KB
# reads); eth0 100 KB/s received, eth1 200, lo 400. A device back after a
# pass without it starts again from a baseline (0.0); one gone records 0.0.
moving=$WORK/moving
disk() { printf '   8 %6d %s %d 0 %d 0 0 0 0 0 0 %d 0\n' "$2" "$1" "$3" $(($3 * 8)) $(($3 / 10)); }
iface() { printf '%6s: %d 10 0 0 0 0 0 0 %d 10 0 0 0 0 0 0\n' "$1" "$2" $(($2 / 2)); }
for n in 0 1 2 3 4 5; do
    machine "$moving" $n
    d=$moving/$n/proc
    m=$((n > 0 ? n - 1 : 0)) # pass 1 comes right after start: the same counters
    {
        [ $n = 3 ] || [ $n = 4 ] || [ $n = 5 ] && disk sdz 400 $((7000 + 999 * m))
        [ $n = 2 ] || disk sda 0 $((1000 + 125 * m))
        disk sdb 16 $((1000 + 250 * m))
        disk sdc 32 $((1000 + 500 * m))
    } >"$d/diskstats"
    {
        head -2 "$ZOLT_FIXTURES/modern/net_dev.1"
        [ $n -ge 3 ] && iface veth9 $((777777 * m))
        [ $n = 2 ] || iface eth0 $((1000000 + 512000 * m))
        iface eth1 $((1000000 + 1024000 * m))
        iface lo $((1000000 + 2048000 * m))
    } >"$d/net/dev"
    [ $n = 5 ] && for f in diskstats net/dev; do
        { [ $f = net/dev ] && head -2 "$d/$f"; tail -n +$([ $f = net/dev ] && echo 3 || echo 1) "$d/$f" | tac; } \
            >"$d/$f.new" && mv "$d/$f.new" "$d/$f"
    done
done
echo "pair sda sdb" >pair.groups
ZOLT_TEST_STEPS=$moving ZOLTDEBUG=1 timeout 30 ./bin/zolt -F moving.zolt -c 5 -s 5 -g pair.groups \
    >out 2>err
check "moving devices: status" 0 "$?"
check_snapshots "moving devices" moving.zolt
# figures TAG COLUMN: the values of the named column in passes 1 to 5.
figures() {
    awk -F, -v tag="$1" -v col="$2" '
        $1 == tag && $2 !~ /^T[0-9]+$/ { for (i = 3; i <= NF; i++) if ($i == col) k = i; next }
        $1 == tag && k { v = v sep $k; sep = " " }
        END { print v }' moving.zolt
}
# sda and eth0 are away in pass 2 and have no earlier reading in pass 3:
# no values there.
while read -r tag col want; do
    check "moving devices: $tag $col" "$want" "$(figures "$tag" "$col")"
done <<'CASES'
DISKREAD sda 0.0   100.0 100.0
DISKREAD sdb 0.0 200.0 200.0 200.0 200.0
DISKREAD sdc 0.0 400.0 400.0 400.0 400.0
DISKXFER sdc 0.0 100.0 100.0 100.0 100.0
DGREAD pair 0.0 200.0 200.0 300.0 300.0
NET eth0-read-KB/s 0.0   100.0 100.0
NET eth1-read-KB/s 0.0 200.0 200.0 200.0 200.0
NET lo-read-KB/s 0.0 400.0 400.0 400.0 400.0
NET eth1-write-KB/s 0.0 100.0 100.0 100.0 100.0
CASES
check "moving devices: the new disk named once" 1 "$(grep -c 'disk sdz appeared' moving.zolt)"

# --- Processes by the hundred start and end during top-processes passes on
# the real /proc, ranked by CPU (-t) and with their command lines (-T). The
# processes ranked differ from pass to pass: TOP and UARG lines may vary.
(
    while :; do
        for _ in $(seq 100); do
            sh -c 'i=0; while [ $i -lt 100 ]; do i=$((i + 1)); done' a,b "c d" &
        done
        wait
    done
) &
churn=$!
# The churned processes live too short a time to be ranked; two of their own
# that stay busy give every pass some TOP lines, whatever else the machine runs.
sh -c 'while :; do :; done' burner &
burn1=$!
sh -c 'while :; do :; done' burner &
burn2=$!
# The run lasts as many passes as the machine takes to give 20 snapshots and
# 10 TOP lines (passes at -s 0 are shorter than a clock tick: a busy process
# shows in the passes whose interval saw one of its ticks, not in every
# pass); SIGUSR2 then ends it after the snapshot in progress. Only a run that
# stops giving snapshots for a long while is a failure, not a slow machine.
enough() { [ "$(grep -c '^ZZZZ' "$1" 2>/dev/null)" -ge 20 ] && [ "$(grep -c '^TOP,[0-9]' "$1")" -ge 10 ]; }
for bug in off on; do
    if [ $bug = on ]; then export ZOLTBUG1=1; else unset ZOLTBUG1; fi
    rm -f procs-$bug.zolt
    ZOLTDEBUG=1 "$ZOLT_BIN" -F procs-$bug.zolt -c 1000000 -s 0 -t -T >out 2>err &
    zpid=$!
    last=-1 still=0
    while kill -0 "$zpid" 2>/dev/null && ! enough procs-$bug.zolt; do
        n=$(grep -c "^ZZZZ" procs-$bug.zolt 2>/dev/null)
        if [ "$n" = "$last" ]; then still=$((still + 1)); else still=0 last=$n; fi
        [ "$still" -lt 600 ] || { fail "process churn, ZOLTBUG1 $bug: no snapshot for 60 s after $n"; break; }
        sleep 0.1
    done
    kill -USR2 "$zpid" 2>/dev/null
    wait "$zpid"
    check "process churn, ZOLTBUG1 $bug: status" 0 "$?"
    echo "process churn, ZOLTBUG1 $bug: $(grep -c '^ZZZZ' procs-$bug.zolt) snapshots, $(grep -c '^TOP,[0-9]' procs-$bug.zolt) TOP lines"
    checks=$((checks + 1))
    enough procs-$bug.zolt || fail "process churn, ZOLTBUG1 $bug: fewer than 20 snapshots or 10 TOP lines"
    check_snapshots "process churn, ZOLTBUG1 $bug" procs-$bug.zolt "" '^(TOP|UARG)$'
done
unset ZOLTBUG1
kill "$churn" "$burn1" "$burn2"; wait "$churn" "$burn1" "$burn2" 2>/dev/null
finish
