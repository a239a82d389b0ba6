#!/usr/bin/env bash
# The partition section: LPAR lines of whole recordings on the PowerPC
# partition fixture (two readings 5.00 s apart) and on this machine, which has
# no partition file, and the partition panel on both.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

lpar_roots roots lparcfg
export ZOLT_TEST_STEPS=$WORK/roots

header='LPAR,Shared CPU LPAR Stats alpha,PhysicalCPU,capped,shared_processor_mode,system_potential_processors,system_active_processors,pool_capacity,MinEntCap,partition_entitled_capacity,partition_max_entitled_capacity,MinProcs,partition_active_processors,partition_potential_processors,capacity_weight,unallocated_capacity_weight,BoundThrds,MinMem,unallocated_capacity,pool_idle_time'

# The first line has no earlier purr, the third no growth since the second.
"$ZOLT_SEAM" -F out.zolt -c 3 -s 5 >/dev/null 2>err.txt
check "exit status" 0 $?
check "LPAR lines" "$header
LPAR,T0001, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791204458313377
LPAR,T0002, 1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110
LPAR,T0003, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110" \
    "$(grep '^LPAR,' out.zolt)"
check "LPAR after CPU and before PROC in each snapshot" "ZZZZ LPAR PROC ZZZZ LPAR PROC ZZZZ LPAR PROC" \
    "$(sed -n '/^ZZZZ/,$p' out.zolt | cut -d, -f1 | grep -E '^(ZZZZ|LPAR|PROC)$' | tr '\n' ' ' | sed 's/ $//')"
check "nothing on standard error" "" "$(cat err.txt)"

# The rrdtool variant has no LPAR form of its own: the same line, timed.
rm -f out.zolt
"$ZOLT_SEAM" -R -F out.zolt -c 2 -s 5 >/dev/null 2>&1
check "LPAR lines with -R" "$header
LPAR,1204725901, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791204458313377
LPAR,1204725906, 1.860015,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110" \
    "$(grep '^LPAR,' out.zolt)"

# A partition file that appears only at the second pass: no line until then.
rm -rf late && cp -r roots late && rm late/1/proc/ppc64/lparcfg
rm -f out.zolt
ZOLT_TEST_STEPS=$WORK/late "$ZOLT_SEAM" -F out.zolt -c 2 -s 5 >/dev/null 2>&1
check "LPAR lines when the file comes late" "$header
LPAR,T0002, 0.000000,0,1,4,4,400,0.1,1.5,4.0,1,4,4,128,0,1,1024,0,5791208528715110" \
    "$(grep '^LPAR,' out.zolt)"

# This machine: the header line, and no data lines without the partition file.
if [ ! -e /proc/ppc64/lparcfg ]; then
    rm -f out.zolt
    env -u ZOLT_TEST_STEPS "$ZOLT_BIN" -F out.zolt -c 2 -s 1 >/dev/null 2>err.txt
    check "exit status on this machine" 0 $?
    check "LPAR header only on this machine" "$header" \
        "$(grep '^LPAR,' out.zolt | sed 's/^LPAR,Shared CPU LPAR Stats [^,]*,/LPAR,Shared CPU LPAR Stats alpha,/')"
    check "two snapshots on this machine" 2 "$(grep -c '^ZZZZ,' out.zolt)"
    check "nothing on standard error on this machine" "" "$(cat err.txt)"
fi

# The title on its rule across the 98 columns inside the border.
title="x LPAR Stats $(printf 'q%.0s' $(seq 86))x"

if command -v tmux >/dev/null; then
    check "panel on the partition" "$title
xLPAR=3  SerialNumber=BTL,021060F7A  Type=BTL,7998-61X                                             x
xFlags:      Shared-CPU=true   Capped=false                                                        x
xSystems CPU Pool=  400.00          Active=    4.00    Total=    4.00                              x
xLPARs CPU    Min=    0.10     Entitlement=    1.50      Max=    4.00                              x
xVirtual CPU  Min=    1.00          VP Now=    4.00      Max=    4.00                              x
xMemory       Min= unknown             Now= 1024.00      Max= 4096.00                              x
xOther     Weight=  128.00   UnallocWeight=    0.00 Capacity=    0.01                              x
x      BoundThrds=    1.00 UnallocCapacity=    0.00  Increment                                     x
xPhysical CPU use=   1.860    PoolIdleTime=    1.59    [timebase=512000000]                        x
xqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqx" \
        "$(screen_of 2 12 ZOLT=p ZOLT_TEST_STEPS="$WORK/roots" ZOLT_TEST_CLOCK=1204725900 \
            ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 5 -c 2)"
    check "first drawing on the partition" "xPlease wait gathering data                                                                        x" \
        "$(screen_of 2 12 ZOLT=p ZOLT_TEST_STEPS="$WORK/roots" ZOLT_TEST_CLOCK=1204725900 \
            ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 5 -c 1 | sed -n 10p)"
    if [ ! -e /proc/ppc64/lparcfg ]; then
        check "panel on this machine" "$title
x                                                                                                  x
xReading data from /proc/ppc64/lparcfg failed                                                      x
xEither run as the root user or                                                                    x
xas the root user run: chmod ugo+r /proc/ppc64/lparcfg                                             x" \
            "$(screen_of 2 12 ZOLT=p "$ZOLT_BIN" -s 1 -c 1 | sed -n 1,5p)"
    fi
else
    fail "tmux is needed for the screen checks"
fi

finish
