#!/usr/bin/env bash
# The real program in real time: the file name under a faked date, the
# background start with -p, and the signals that end or interrupt a run.
. "$(dirname "$0")/lib.sh"
host=$(uname -n | cut -d. -f1)
export USER=tester
# libfaketime is preloaded; a sanitizer build must allow that.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

ends_whole() { [ "$(tail -c1 "$1" | od -An -c | tr -d ' ')" = '\n' ]; }
# wait_until TENTHS COMMAND...: true once COMMAND succeeds, false after TENTHS/10 s.
wait_until() {
    local n=$1
    shift
    for _ in $(seq "$n"); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# A process that has ended (a zombie no one reaps counts as ended).
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

cat >child <<'SH'
#!/bin/sh
echo "$(basename "$0") $1" >>"$(dirname "$0")/children.log"
SH
chmod +x child
for kind in start snap end; do ln -sf child "$kind"; done

# --- -f names the file after the host, date and time. libfaketime reaches
# only programs of the machine's own word size: a 32-bit build with 64-bit
# time is run with ZOLT_TEST_NO_FAKETIME=1 and skips this part alone.
if [ -z "${ZOLT_TEST_NO_FAKETIME:-}" ]; then
    ZOLTDEBUG=1 faketime '2008-03-05 14:05:00' "$ZOLT_BIN" -f -c 1 -s 0 >/dev/null 2>&1
    check "-f under a faked date" "${host}_080305_1405.zolt" "$(ls ./*_080305_1405.zolt 2>/dev/null | xargs -n1 basename)"
    check "dates in the file" "AAA,date,05-MAR-2008 ZZZZ 05-MAR-2008" \
        "$(grep '^AAA,date' ./*_080305_1405.zolt) ZZZZ $(grep '^ZZZZ' ./*_080305_1405.zolt | cut -d, -f4)"
fi

# --- files that cannot be opened: status 42, both messages, no background process.
if [ ! -d /var/perf/tmp ]; then
    "$ZOLT_BIN" -z -p -c 1 >stdout 2>stderr
    check "-z without /var/perf/tmp" 42 $?
    check "-z stdout" "zolt: output filename=/var/perf/tmp/${host}_$(date +%d).zolt" "$(cat stdout)"
    check "-z stderr" "zolt: failed to open output file: No such file or directory" "$(cat stderr)"
fi
mkdir -p locked && chmod 555 locked
as_nobody=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$WORK" # root's scratch directory, opened for the unprivileged run
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # The build may lie where that user cannot go: run a copy from here.
    cp "$ZOLT_BIN" "$WORK/zolt-copy" && chmod 755 "$WORK/zolt-copy"
    "${as_nobody[@]}" "$WORK/zolt-copy" -V >/dev/null 2>&1 || fail "the unprivileged user cannot run zolt"
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_nobody[@]} -gt 0 ]; then
    bin=$ZOLT_BIN
    [ ${#as_nobody[@]} -gt 0 ] && bin=$WORK/zolt-copy
    "${as_nobody[@]}" "$bin" -F "$WORK/locked/x.zolt" -p -c 1 >stdout 2>stderr
    check "unwritable directory status" 42 $?
    check "unwritable directory stdout" "zolt: output filename=$WORK/locked/x.zolt" "$(cat stdout)"
    check "unwritable directory stderr" "zolt: failed to open output file: Permission denied" "$(cat stderr)"
fi

# --- a real background run: -p prints the child's id and returns at once;
# the child leads its own process group, has let go of the caller's output,
# ignores SIGHUP, and ends after its snapshot on SIGUSR2 with the end command.
rm -f children.log
start=$(now_ms)
ZOLT_START=$WORK/start ZOLT_END=$WORK/end "$ZOLT_BIN" -F bg.zolt -s 2 -c 1000 -p >pid.out 2>pid.err
check "background parent status" 0 $?
took=$(($(now_ms) - start))
[ "$took" -lt 5000 ] || fail "the parent took ${took} ms to return"
pid=$(cat pid.out)
check "-p prints one number" "1" "$(grep -cxE '[0-9]+' pid.out)"
check "nothing on stderr" "" "$(cat pid.err)"
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    check "own process group" "$pid" "$(ps -o pgid= -p "$pid" | tr -d ' ')"
    mask=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status")
    check "SIGHUP ignored" 1 $((0x$mask & 1))
    for fd in "/proc/$pid/fd/"*; do
        case "$(readlink "$fd")" in
        "$WORK/pid.out" | "$WORK/pid.err") fail "the background process still holds $(readlink "$fd")" ;;
        esac
    done
    kill -HUP "$pid"
    wait_until 100 grep -q '^ZZZZ,T0002' bg.zolt || fail "no second snapshot in the background"
    gone "$pid" && fail "SIGHUP ended the background process"
    kill -USR2 "$pid"
    wait_until 200 gone "$pid" || { fail "SIGUSR2 did not end the run"; kill -KILL "$pid"; }
    n=$(grep -c '^ZZZZ' bg.zolt)
    wait_until 50 grep -q '^end' children.log
    check "start and end commands" "start T0001
end $(printf 'T%04d' "$n")" "$(cat children.log)"
    ends_whole bg.zolt || fail "bg.zolt ends with a partial line"
else
    fail "no background process (pid '$pid')"
fi

# --- SIGINT ends at once with status 0 and complete lines, without the end command.
rm -f children.log
ZOLTDEBUG=1 ZOLT_END=$WORK/end "$ZOLT_BIN" -F int.zolt -s 30 -c 5 >/dev/null 2>&1 &
zpid=$!
wait_until 100 grep -q '^ZZZZ,T0001' int.zolt || fail "no first snapshot before SIGINT"
start=$(now_ms)
kill -INT "$zpid"
wait "$zpid"
check "SIGINT status" 0 $?
took=$(($(now_ms) - start))
[ "$took" -lt 3000 ] || fail "SIGINT took ${took} ms to end the run"
check "no end command after SIGINT" "" "$(cat children.log 2>/dev/null)"
check "SIGINT: one snapshot" 1 "$(grep -c '^ZZZZ' int.zolt)"
ends_whole int.zolt || fail "int.zolt ends with a partial line"

# --- SIGUSR2 during a long interval: the sleep is interrupted (three lines)
# and, as no pass follows, the run ends at once with the end command; the rest
# of the interval is not slept.
rm -f children.log
ZOLTDEBUG=1 ZOLT_END=$WORK/end "$ZOLT_BIN" -F usr2.zolt -s 300 -c 100 >/dev/null 2>&1 &
zpid=$!
wait_until 100 grep -q '^ZZZZ,T0001' usr2.zolt || fail "no first snapshot before SIGUSR2"
sleep 1
start=$(now_ms)
kill -USR2 "$zpid"
wait "$zpid"
check "SIGUSR2 status" 0 $?
took=$(($(now_ms) - start))
# Only the end command's 5-second pause.
[ "$took" -ge 4900 ] && [ "$took" -lt 8000 ] || fail "SIGUSR2 run ended after ${took} ms"
check "SIGUSR2: one snapshot" 1 "$(grep -c '^ZZZZ' usr2.zolt)"
check "SIGUSR2: the interrupted sleep" "sleep got interrupted|ret was N|errno was 4" \
    "$(grep -A2 '^sleep got' usr2.zolt | sed 's/^ret was 29[0-9]$/ret was N/' | paste -sd'|')"
check "SIGUSR2: end command" "end T0001" "$(cat children.log 2>/dev/null)"
ends_whole usr2.zolt || fail "usr2.zolt ends with a partial line"

# --- SIGWINCH in a recording interrupts the sleep, also the re-sleep; the
# run goes on, and the sleep is reported once, however often it was cut.
ZOLTDEBUG=1 "$ZOLT_BIN" -F winch.zolt -s 3 -c 2 >/dev/null 2>&1 &
zpid=$!
wait_until 100 grep -q '^ZZZZ,T0001' winch.zolt || fail "no first snapshot before SIGWINCH"
kill -WINCH "$zpid"
sleep 0.7
kill -WINCH "$zpid"
wait "$zpid"
check "SIGWINCH status" 0 $?
check "SIGWINCH: the sleep reported cut short once" \
    "sleep got interrupted|ret was N|errno was 4" \
    "$(grep -A2 '^sleep got' winch.zolt | sed 's/^ret was [0-3]$/ret was N/' | paste -sd'|')"
check "SIGWINCH: the run went on" 2 "$(grep -c '^ZZZZ' winch.zolt)"
ends_whole winch.zolt || fail "winch.zolt ends with a partial line"

# --- SIGINT during an interrupted sleep ends at once.
ZOLTDEBUG=1 "$ZOLT_BIN" -F both.zolt -s 30 -c 5 >/dev/null 2>&1 &
zpid=$!
wait_until 100 grep -q '^ZZZZ,T0001' both.zolt || fail "no first snapshot before SIGWINCH"
kill -WINCH "$zpid"
sleep 0.5
start=$(now_ms)
kill -INT "$zpid"
wait "$zpid"
check "SIGINT in the re-sleep: status" 0 $?
took=$(($(now_ms) - start))
[ "$took" -lt 3000 ] || fail "SIGINT in the re-sleep took ${took} ms"
check "SIGINT in the re-sleep: lines" "sleep got interrupted|ret was N|errno was 4" \
    "$(grep -A2 '^sleep got' both.zolt | sed 's/^ret was [0-9]*$/ret was N/' | paste -sd'|')"
ends_whole both.zolt || fail "both.zolt ends with a partial line"

finish
