#!/usr/bin/env bash
# The cgroups section on this machine's own hierarchy: a CPU burner in a
# cgroup the test makes (and removes) is measured as its cgroup's own usage
# file says over the same snapshots, and is first in the panel.
. "$(dirname "$0")/lib.sh"

# The directory where CPU usage is kept: cgroup2 when it holds the cpu
# controller, else the v1 hierarchy of cpuacct.
cpu_top=
v2=$(awk '$0 ~ / - cgroup2 / { print $5; exit }' /proc/self/mountinfo)
if [ -n "$v2" ] && grep -qw cpu "$v2/cgroup.controllers" 2>/dev/null; then
    cpu_top=$v2 usage_file=cpu.stat
else
    cpu_top=$(awk '$0 ~ / - cgroup / { n = split($NF, o, ","); for (i = 1; i <= n; i++)
        if (o[i] == "cpuacct") { print $5; exit } }' /proc/self/mountinfo)
    usage_file=cpuacct.usage
fi
CG=$cpu_top/zolt-test-$$
if [ -z "$cpu_top" ] || ! mkdir "$CG" 2>/dev/null; then
    echo "no cgroup hierarchy this test may write to (needs root): skipped"
    exit 77
fi
burner=
cleanup() {
    [ -n "$burner" ] && kill "$burner" 2>/dev/null && wait "$burner" 2>/dev/null
    tmux -L "zolt-cgm-$$" kill-server 2>/dev/null
    rmdir "$CG" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
(echo "$BASHPID" >"$CG/cgroup.procs" && exec awk 'BEGIN { for (;;) n++ }') &
burner=$!

# At each snapshot the snapshot command reads the cgroup's usage file (CPU
# time in microseconds) and the clock.
if [ "$usage_file" = cpu.stat ]; then
    usage="awk '\$1 == \"usage_usec\" { print \$2 }' '$CG/cpu.stat'"
else
    usage="awk '{ printf \"%d\\n\", \$1 / 1000 }' '$CG/cpuacct.usage'"
fi
cat >snap.sh <<X
#!/bin/sh
echo "\$1 \$(cut -d' ' -f1 /proc/uptime) \$($usage)" >>'$WORK/ref.txt'
X
chmod +x snap.sh
sleep 1
ZOLTDEBUG=1 ZOLT_SNAP=$WORK/snap.sh "$ZOLT_BIN" -F out.zolt -s 3 -c 3 --cgroup-depth 1 >/dev/null 2>err.txt
check "exit status" 0 $?
check "standard error" "" "$(cat err.txt)"
sleep 0.5
line=$(grep "^CGROUP,T0003,/zolt-test-$$," out.zolt)
zolt_cpu=$(echo "$line" | cut -d, -f4)
ref=$(awk '$1 == "T0002" { t = $2; u = $3 } $1 == "T0003" && t { printf "%.1f", ($3 - u) / ($2 - t) / 1e4 }' ref.txt)
echo "burner's cgroup: zolt $zolt_cpu % of a CPU, its own usage file $ref %"
checks=$((checks + 1))
if ! awk -v a="$zolt_cpu" -v b="$ref" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b > 0 && d <= b / 10) }'; then
    fail "the cgroup's CPU ($zolt_cpu) is not within 10 % of its usage file's ($ref)"
fi

# A dd writing past the page cache in a cgroup of its own: its cgroup's write
# figure against the cgroup's own counter read at the same snapshots. Where
# the kernel keeps no I/O per cgroup (v1 blkio counters that stay 0, as on
# some virtual disks) that is said and the check left out.
io_top=$(awk '$0 ~ / - cgroup2 / { print $5; exit }' /proc/self/mountinfo)
if [ -n "$io_top" ] && grep -qw io "$io_top/cgroup.controllers" 2>/dev/null; then
    io_file=io.stat
else
    io_top=$(awk '$0 ~ / - cgroup / && $NF ~ /(^|,)blkio(,|$)/ { print $5; exit }' /proc/self/mountinfo)
    io_file=blkio.throttle.io_service_bytes_recursive
fi
IO=$io_top/zolt-io-$$
if [ -n "$io_top" ] && mkdir "$IO" 2>/dev/null; then
    # Bytes written by the cgroup, from its own file.
    if [ "$io_file" = io.stat ]; then
        written="tr ' ' '\\n' <'$IO/io.stat' | awk -F= '\$1 == \"wbytes\" { n += \$2 } END { print n + 0 }'"
    else
        written="awk '\$2 == \"Write\" { n += \$3 } END { print n + 0 }' '$IO/$io_file'"
    fi
    (echo "$BASHPID" >"$IO/cgroup.procs" &&
        exec sh -c 'while :; do dd if=/dev/zero of="$1" bs=1M count=16 oflag=direct 2>/dev/null; done' \
            sh "$WORK/dd.out") &
    writer=$!
    cat >snap.sh <<X
#!/bin/sh
echo "\$1 \$(cut -d' ' -f1 /proc/uptime) \$($written)" >>'$WORK/io.txt'
X
    sleep 1
    rm -f out.zolt
    ZOLTDEBUG=1 ZOLT_SNAP=$WORK/snap.sh "$ZOLT_BIN" -F out.zolt -s 3 -c 3 --cgroup-depth 1 >/dev/null 2>&1
    sleep 0.5
    kill "$writer" 2>/dev/null
    wait "$writer" 2>/dev/null
    for _ in $(seq 50); do # the last dd ends by itself
        [ -s "$IO/cgroup.procs" ] || break
        sleep 0.1
    done
    ref=$(awk '$1 == "T0002" { t = $2; b = $3 } $1 == "T0003" && t { printf "%.0f", ($3 - b) / ($2 - t) }' io.txt)
    zolt_w=$(grep "^CGROUP,T0003,/zolt-io-$$," out.zolt | cut -d, -f15)
    if [ "${ref:-0}" -gt 0 ]; then
        echo "dd's cgroup: zolt $zolt_w B/s written, its own counter $ref B/s"
        checks=$((checks + 1))
        awk -v a="$zolt_w" -v b="$ref" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= b / 10) }' ||
            fail "the cgroup's writes ($zolt_w B/s) are not within 10 % of its counter's ($ref B/s)"
    else
        echo "this kernel counts no block I/O in $io_file of a cgroup: the dd check is left out"
    fi
    rmdir "$IO"
fi

# The panel: the burner's cgroup first.
T() { tmux -L "zolt-cgm-$$" -f /dev/null "$@"; }
T new-session -d -x 150 -y 40 "env ZOLT=G '$ZOLT_BIN' -s 1 --cgroup-depth 1; sleep 60"
first=
for _ in $(seq 60); do
    first=$(T capture-pane -p | sed -n '4p' | cut -c3-36 | sed 's/ *$//')
    [ "$first" = "/zolt-test-$$" ] && break
    sleep 0.1
done
check "first row of the panel" "/zolt-test-$$" "$first"

finish
