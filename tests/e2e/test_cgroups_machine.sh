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
