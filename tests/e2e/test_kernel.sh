#!/usr/bin/env bash
# The kernel section: PROC lines of whole recordings on fixture readings 5.00 s
# apart and on this machine, and the kernel panel.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

lpar_roots roots
export ZOLT_TEST_STEPS=$WORK/roots

header='PROC,Processes alpha,Runnable,Swap-in,pswitch,syscall,read,write,fork,exec,sem,msg'

# ctxt grows by 41230 and processes by 37 between the readings; the first line
# has zero rates and the third no growth.
"$ZOLT_SEAM" -F out.zolt -c 3 -s 5 >/dev/null 2>err.txt
check "exit status" 0 $?
check "PROC lines" "$header
PROC,T0001,1.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0
PROC,T0002,3.0,-1.0,8246.0,-1.0,-1.0,-1.0,7.4,-1.0,-1.0,-1.0
PROC,T0003,3.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0" "$(grep '^PROC,' out.zolt)"
check "nothing on standard error" "" "$(cat err.txt)"

rm -f out.zolt
"$ZOLT_SEAM" -R -F out.zolt -c 2 -s 5 >/dev/null 2>&1
check "PROC lines with -R" "$header
rrdtool update proc.rrd 1204725901:1.0:-1.0:0.0:-1.0:-1.0:-1.0:0.0:-1.0:-1.0:-1.0
rrdtool update proc.rrd 1204725906:3.0:-1.0:8246.0:-1.0:-1.0:-1.0:7.4:-1.0:-1.0:-1.0" \
    "$(grep -E '^(PROC,|rrdtool update proc.rrd)' out.zolt)"

# Passes that take no time have no rates rather than a division by zero.
rm -f out.zolt
"$ZOLT_SEAM" -F out.zolt -c 3 -s 0 >/dev/null 2>&1
check "PROC lines at no interval" "$header
PROC,T0001,1.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0
PROC,T0002,3.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0
PROC,T0003,3.0,-1.0,0.0,-1.0,-1.0,-1.0,0.0,-1.0,-1.0,-1.0" "$(grep '^PROC,' out.zolt)"

# This machine: the context switch rate of the second line is real and positive.
rm -f out.zolt
env -u ZOLT_TEST_STEPS "$ZOLT_BIN" -F out.zolt -c 2 -s 1 >/dev/null 2>&1
check "exit status on this machine" 0 $?
lines=$(grep '^PROC,T' out.zolt)
check "PROC lines on this machine" "T0001 0.0 0.0
T0002 + +" "$(awk -F, '{ print $2, ($2 == "T0001" ? $5 : ($5 > 0 ? "+" : $5)), ($2 == "T0001" ? $9 : ($9 >= 0 ? "+" : $9)) }' <<<"$lines")"
check "unmeasured columns on this machine" "-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0
-1.0,-1.0,-1.0,-1.0,-1.0,-1.0,-1.0" "$(cut -d, -f4,6,7,8,10,11,12 <<<"$lines")"

# Idle time counts every CPU of the machine: 8 CPUs idle 5000 s in all over
# 755.97 s since boot were busy 17.32 % of the time.
for n in 0 1 2; do echo "755.97 5000.00" >roots/$n/proc/uptime; done
if command -v tmux >/dev/null; then
    check "kernel panel" "x Kernel Stats $(printf 'q%.0s' $(seq 84))x
x RunQueue              3   Load Average    CPU use since boot time                                x
x ContextSwitch    8246.0    1 mins  1.99    Uptime Days=  0 Hours= 0 Mins=12                      x
x Forks               7.4    5 mins  1.16    Idle   Days=  0 Hours= 1 Mins=23                      x
x Interrupts       2714.2   15 mins  0.52    Average CPU use= 17.32%                               x
x$(printf 'q%.0s' $(seq 98))x" \
        "$(screen_of 2 7 ZOLT=k ZOLT_TEST_STEPS="$WORK/roots" ZOLT_TEST_CLOCK=1204725900 \
            ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 5 -c 2)"
else
    fail "tmux is needed for the screen check"
fi

finish
