#!/usr/bin/env bash
# A CPU going offline between readings and back online: the recorded CPU
# numbers keep the CPUs of the first reading, each followed by its label; the
# kernel counters are found by their keys, although their lines move up.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# Pass 1 reads the start-up reading again, pass 2 the second reading (5.00 s
# later), pass 3 the second reading once more. In the second run cpu7 is
# offline at the second reading, and online again at the third.
run() {
    rm -rf steps out.zolt
    step_file steps/0 proc/stat power-lpar/stat.1
    step_file steps/2 proc/stat "$1"
    step_file steps/3 proc/stat power-lpar/stat.2
    ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -c 3 -s 5 >/dev/null 2>err.txt
    check "$1: exit status" 0 $?
    check "$1: nothing on standard error" "" "$(cat err.txt)"
    grep -E '^(CPU[0-9]+|CPU_ALL|PROC),T' out.zolt
}

online=$(run power-lpar/stat.2)
offline=$(run power-lpar/stat.2-cpu7-offline)

# ctxt grows by 41230 and processes by 37 over the 5 s.
check "PROC lines with cpu7 offline" "PROC,T0001,1.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0
PROC,T0002,3.0,-1.0,8246.0,-1.0,-1.0,-1.0,7.4,-1.0,-1.0,-1.0
PROC,T0003,3.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0" "$(grep '^PROC,' <<<"$offline")"
check "the same PROC lines with every CPU online" "$(grep '^PROC,' <<<"$online")" \
    "$(grep '^PROC,' <<<"$offline")"

# CPU08 is cpu7: zeros for both intervals it was missing from (at either
# end); every other line as with every CPU online, CPU_ALL included.
check "CPU08 while cpu7 is offline" "CPU08,T0002,0.0,0.0,0.0,0.0
CPU08,T0003,0.0,0.0,0.0,0.0" "$(grep -E '^CPU08,T000[23]' <<<"$offline")"
# Online, cpu7 gains 8 user, 5 system, 2 wait and 482 idle ticks.
check "CPU08 online has an interval" "CPU08,T0002,1.6,1.0,0.4,97.0" \
    "$(grep -E '^CPU08,T0002' <<<"$online")"
check "the other lines" "$(grep -vE '^CPU08,T000[23]' <<<"$online")" \
    "$(grep -vE '^CPU08,T000[23]' <<<"$offline")"

# cpu3 offline at start and online later: CPU04 is cpu4 throughout, and
# cpu3 has no line of its own (its ticks count in CPU_ALL).
rm -rf steps out.zolt
step_file steps/0 proc/stat power-lpar/stat.1
sed -i '/^cpu3 /d' steps/0/proc/stat
step_file steps/2 proc/stat power-lpar/stat.2
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -c 2 -s 5 >/dev/null 2>&1
check "seven CPUs counted, the total of all" "CPU_ALL,T0002,23.0,1.7,0.1,75.2,,7" "$(grep '^CPU_ALL,T0002' out.zolt)"
check "CPU04 follows cpu4" "$(grep '^CPU05,T0002' <<<"$online" | sed 's/^CPU05/CPU04/')" \
    "$(grep '^CPU04,T0002' out.zolt)"
check "CPU07 follows cpu7" "$(grep '^CPU08,T0002' <<<"$online" | sed 's/^CPU08/CPU07/')" \
    "$(grep '^CPU07,T0002' out.zolt)"
check "no eighth CPU" 0 "$(grep -c '^CPU08' out.zolt)"
finish
