#!/usr/bin/env bash
# Time in a recording: rates divide by the monotonic time between two
# readings, whatever the wall clock does, while the recorded times stay
# wall-clock times; the ZZZT line of every snapshot holds its UTC time in
# microseconds and the interval its rates divide by.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# --- a steady load over a wall clock set back 3 hours, forward 2 hours and
# back 9 seconds. Root n holds the counters of a machine that reads 1,018 KB/s
# on eth0 and sda and 5,000 context switches a second all along: start-up
# reads root 0, pass 1 (one second later) root 1, pass n root n, ten seconds
# apart on the monotonic clock.
at() { [ "$1" = 0 ] && echo 0 || echo $((1 + 10 * ($1 - 1))); } # seconds since start-up
for n in 0 1 2 3 4 5; do
    t=$(at "$n") d=roots/$n
    mkdir -p "$d/proc/net" "$d/proc/$((1234))"
    sed "s/^ctxt .*/ctxt $((928402 + 5000 * t))/" "$ZOLT_FIXTURES/modern/stat.1" >"$d/proc/stat"
    step_file "$d" proc/uptime modern/uptime.1
    step_file "$d" proc/loadavg modern/loadavg.1
    step_file "$d" proc/partitions modern/partitions
    bytes=$((1000000 + 1018 * 1024 * t))
    {
        echo 'Inter-|   Receive                                                |  Transmit'
        echo ' face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed'
        echo "  eth0: $bytes $((100 * t)) 0 0 0 0 0 0 $bytes $((100 * t)) 0 0 0 0 0 0"
    } >"$d/proc/net/dev"
    # 2 * 1018 sectors of 512 bytes a second read, as many written.
    sectors=$((8000 + 2036 * t)) xfers=$((1000 + 10 * t))
    echo "   8       0 sda $xfers 0 $sectors 0 $xfers 0 $sectors 0 0 $((100 * t)) 0 0 0 0 0 0 0" \
        >"$d/proc/diskstats"
done
export ZOLT_TEST_STEPS=$WORK/roots

for steps in "" "2:-10800,3:7200,4:-9"; do
    name="wall clock steps '${steps:-none}'"
    rm -f steps.zolt
    ZOLT_TEST_WALL_STEPS=$steps "$ZOLT_SEAM" -F "steps.zolt" -s 10 -c 5 >/dev/null 2>err.txt
    check "$name: status" 0 $?
    check "$name: the NET, DISKREAD and DISKWRITE lines" "$(for t in 1 2 3 4 5; do
        echo "NET,T000$t,1018.0,1018.0,"
        echo "DISKREAD,T000$t,1018.0"
        echo "DISKWRITE,T000$t,1018.0"
    done)" "$(grep -E '^(NET|DISKREAD|DISKWRITE),T' steps.zolt)"
    check "$name: context switches a second" "5000.0 5000.0 5000.0 5000.0" \
        "$(grep '^PROC,T' steps.zolt | tail -n +2 | cut -d, -f5 | paste -sd' ')"
    check "$name: nothing on standard error" "" "$(cat err.txt)"
done
# The recorded times are the wall clock's, steps and all; the intervals are
# the monotonic clock's.
check "stepped wall clock: time lines" "ZZZZ,T0001,14:05:01,05-MAR-2008
ZZZT,T0001,2008-03-05T14:05:01.000000Z,1.000000
ZZZZ,T0002,11:05:11,05-MAR-2008
ZZZT,T0002,2008-03-05T11:05:11.000000Z,10.000000
ZZZZ,T0003,13:05:21,05-MAR-2008
ZZZT,T0003,2008-03-05T13:05:21.000000Z,10.000000
ZZZZ,T0004,13:05:22,05-MAR-2008
ZZZT,T0004,2008-03-05T13:05:22.000000Z,10.000000
ZZZZ,T0005,13:05:32,05-MAR-2008
ZZZT,T0005,2008-03-05T13:05:32.000000Z,10.000000" "$(grep -E '^ZZZ[ZT],' steps.zolt)"

# --- the ZZZT line: microseconds of the wall clock, a time zone of its own.
ZOLT_TEST_CLOCK=1204725900.250001 TZ=Asia/Kolkata "$ZOLT_SEAM" -F tz.zolt -s 2 -c 2 >/dev/null 2>&1
check "ZZZT in another time zone" "ZZZZ,T0001,19:35:01,05-MAR-2008
ZZZT,T0001,2008-03-05T14:05:01.250001Z,1.000000
ZZZZ,T0002,19:35:03,05-MAR-2008
ZZZT,T0002,2008-03-05T14:05:03.250001Z,2.000000" "$(grep -E '^ZZZ[ZT],' tz.zolt)"
"$ZOLT_SEAM" -F rrd.zolt -R -s 2 -c 2 >/dev/null 2>&1
check "no ZZZT lines with -R" 0 "$(grep -c '^ZZZT' rrd.zolt)"

# --- this machine, -s 0: every snapshot has a time of its own, one ZZZT line
# follows each ZZZZ line, and the intervals add up to the time between the
# start-up reading and the last snapshot.
unset ZOLT_TEST_STEPS
start=$(date +%s%N)
"$ZOLT_BIN" -F zero.zolt -s 0 -c 300 >/dev/null 2>&1
took=$((($(date +%s%N) - start) / 1000))
check "-s 0: snapshots" 300 "$(grep -c '^ZZZT,' zero.zolt)"
check "-s 0: a ZZZT line right after each ZZZZ line of the same tag" "" \
    "$(awk -F, '$1 == "ZZZZ" { z = $2; next } z != "" { if ($1 != "ZZZT" || $2 != z) print NR ": " $0; z = "" }' zero.zolt | head -3)"
check "-s 0: the form of the ZZZT lines" "" \
    "$(grep '^ZZZT,' zero.zolt | grep -vE '^ZZZT,T[0-9]{4},[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z,[0-9]+\.[0-9]{6}$' | head -3)"
check "-s 0: distinct times" 300 "$(grep '^ZZZT,' zero.zolt | cut -d, -f3 | sort -u | wc -l)"
# The wall clock ran on undisturbed here, so its times measure the same
# spans: the first interval goes back to the start-up reading, and the whole
# run lies within what this test measured around it.
why=$(grep '^ZZZT,' zero.zolt | awk -F, -v took="$took" '
    function secs(t) { return mktime(substr(t, 1, 4) " " substr(t, 6, 2) " " substr(t, 9, 2) " " \
        substr(t, 12, 2) " " substr(t, 15, 2) " " substr(t, 18, 2)) + substr(t, 20, 7) }
    NR == 1 { first = secs($3) - $4 }
    { sum += $4; last = secs($3) }
    END {
        span = last - first
        if (sum - span > 0.002 || span - sum > 0.002) printf "intervals add up to %.6f s, the times span %.6f s\n", sum, span
        if (sum * 1e6 > took) printf "intervals add up to %.6f s, the run took %.6f s\n", sum, took / 1e6
    }')
check "-s 0: intervals and times agree" "" "$why"

# --- the real program with its wall clock stepped under it by libfaketime,
# whose clock_nanosleep refuses the monotonic clock (EINVAL): the run sleeps
# another way, reports that once, and its intervals stay those of the
# monotonic clock. A 32-bit build of 64-bit time is out of libfaketime's
# reach (ZOLT_TEST_NO_FAKETIME=1).
if [ -z "${ZOLT_TEST_NO_FAKETIME:-}" ]; then
    lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 2>/dev/null | head -1)
    [ -n "$lib" ] || fail "libfaketime.so.1 not found"
    echo +0 >fake
    rm -f fake.zolt
    start=$(date +%s%N)
    # (timeout stays out of libfaketime's reach: a zolt that spins ends too)
    timeout 60 env LD_PRELOAD=$lib DONT_FAKE_MONOTONIC=1 FAKETIME_TIMESTAMP_FILE=$WORK/fake FAKETIME_NO_CACHE=1 \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
        "$ZOLT_BIN" -F fake.zolt -s 1 -c 6 >/dev/null 2>err.txt &
    zpid=$!
    sleep 2.5 && echo -3h >fake && sleep 1 && echo +2h >fake && sleep 1 && echo -9s >fake
    wait "$zpid"
    check "libfaketime: status" 0 $?
    took=$((($(date +%s%N) - start) / 1000))
    check "libfaketime: snapshots" 6 "$(grep -c '^ZZZT,' fake.zolt)"
    # The sleep before the first pass finds the way that works; no sleep of
    # the loop is cut short then.
    check "libfaketime: no sleep reported cut short" 0 "$(grep -c '^sleep got interrupted' fake.zolt)"
    check "libfaketime: nothing on standard error" "" "$(cat err.txt)"
    # The steps show in the recorded times ...
    check "libfaketime: the wall clock was stepped" yes "$(grep '^ZZZT,' fake.zolt | awk -F, '
        function secs(t) { return mktime(substr(t, 1, 4) " " substr(t, 6, 2) " " substr(t, 9, 2) " " \
            substr(t, 12, 2) " " substr(t, 15, 2) " " substr(t, 18, 2)) }
        NR > 1 && (secs($3) - last > 3600 || last - secs($3) > 3600) { jumped = 1 }
        { last = secs($3) } END { print jumped ? "yes" : "no" }')"
    # ... and in none of the intervals, which add up to less than the run took.
    check "libfaketime: intervals" "" "$(grep '^ZZZT,' fake.zolt | awk -F, -v took="$took" '
        $4 <= 0 || $4 * 1e6 > took { print "interval " $4 " of " $2 }
        { sum += $4 } END { if (sum * 1e6 > took) print "intervals add up to " sum " s, the run took " took / 1e6 " s" }')"
fi
finish
