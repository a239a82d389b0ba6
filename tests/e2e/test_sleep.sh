#!/usr/bin/env bash
# The recording sleep in real time: what a file read during the sleep holds,
# intervals kept whole when child commands cut sleeps short, and what a child
# command inherits.
. "$(dirname "$0")/lib.sh"

# --- the whole last snapshot is in the file while zolt sleeps.
# The file is looked at a second after its first snapshot showed: zolt has
# ended that pass (however long a loaded machine makes it) and sleeps.
ZOLTDEBUG=1 "$ZOLT_BIN" -F flush.zolt -s 4 -c 2 >/dev/null 2>&1 &
zpid=$!
for _ in $(seq 600); do grep -q '^ZZZZ,T0001,' flush.zolt 2>/dev/null && break; sleep 0.1; done
sleep 1
for tag in ZZZZ,T0001 CPU_ALL,T0001 PROC,T0001; do
    grep -q "^$tag," flush.zolt || fail "$tag not in the file during the first sleep"
done
[ "$(tail -c1 flush.zolt | od -An -c | tr -d ' ')" = '\n' ] || fail "a partial line during the sleep"
kill -INT "$zpid"
wait "$zpid"

# --- a snapshot command ends during every sleep and interrupts it: each
# interval is still slept whole, so the snapshots stay two seconds apart.
# The reference is the same run without the command, made beside it: what a
# loaded machine adds to the passes it adds to both.
timed_run() { # FILE [ENV...]: the run's milliseconds
    local file=$1 start
    shift
    rm -f "$file" # a recording is only written into a new file
    start=$(date +%s%N)
    env "$@" ZOLTDEBUG=1 "$ZOLT_BIN" -F "$file" -s 2 -c 4 >/dev/null 2>&1
    echo $((($(date +%s%N) - start) / 1000000))
}
timed_run plain.zolt >plain.ms &
took=$(timed_run snap.zolt ZOLT_SNAP=true)
wait
plain=$(cat plain.ms)
echo "four 2-second snapshots: ${took} ms with the snapshot command, ${plain} ms without"
# One second after the header, four intervals of two seconds.
[ "$took" -ge 8900 ] || fail "four 2-second snapshots took only ${took} ms"
[ "$took" -lt $((plain + 1500)) ] || fail "the snapshot command made the run longer: ${took} ms, ${plain} ms without it"
grep -q '^sleep got interrupted' snap.zolt || fail "the snapshot command never cut a sleep short"
# ZZZZ times are whole seconds: a gap of at least two seconds shows as 2 or more.
gaps() {
    grep '^ZZZZ' "$1" | cut -d, -f3 | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' |
        awk 'NR > 1 { d = $1 - last; if (d < 0) d += 86400; print d } { last = $1 }' | paste -sd' '
}
echo "gaps with the snapshot command: $(gaps snap.zolt); without: $(gaps plain.zolt)"
check "three gaps of at least two seconds" "2+ 2+ 2+" "$(gaps snap.zolt | awk '{ for (i = 1; i <= NF; i++) printf "%s%s", (i > 1 ? " " : ""), ($i >= 2 ? "2+" : $i) }')"

# --- ways of sleeping that fail (a seccomp profile denies clock_nanosleep
# with EPERM; libfaketime refuses its monotonic clock with EINVAL): the run
# sleeps another way, reports the failed sleep at most once, and keeps its
# size and its intervals. The preloaded shim counts the calls.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
ZOLTDEBUG=1 "$ZOLT_BIN" -F plain.zolt -s 1 -c 4 >/dev/null 2>&1
for case in "1 clock_nanosleep" "22 clock_nanosleep" "1 clock_nanosleep,nanosleep" \
    "1 clock_nanosleep,nanosleep,poll"; do
    set -- $case
    name="$2 failing with errno $1"
    rm -f shim.zolt
    start=$(date +%s%N)
    # (the shim is preloaded into zolt, not into timeout)
    ZOLT_SHIM_ERRNO=$1 ZOLT_SHIM_FAIL=$2 ZOLT_SHIM_COUNT=$WORK/count ZOLTDEBUG=1 \
        timeout 60 env LD_PRELOAD="$ZOLT_SLEEP_SHIM" "$ZOLT_BIN" -F shim.zolt -s 1 -c 4 >/dev/null 2>err.txt
    check "$name: status" 0 $?
    took=$((($(date +%s%N) - start) / 1000000))
    check "$name: snapshots" 4 "$(grep -c '^ZZZZ' shim.zolt)"
    check "$name: sleep reports" 0 "$(grep -c '^sleep got interrupted' shim.zolt)"
    check "$name: nothing on standard error" "" "$(cat err.txt)"
    [ "$(stat -c %s shim.zolt)" -le $((2 * $(stat -c %s plain.zolt))) ] ||
        fail "$name: $(stat -c %s shim.zolt) bytes, twice as many as without the shim"
    # A failed way is tried once, then given up for the run.
    for way in ${2//,/ }; do
        check "$name: calls of $way" "$way 1" "$(grep "^$way " count)"
    done
    # Four seconds slept after the header, whatever way.
    [ "$took" -ge 4900 ] || fail "$name: the run took $took ms, not the 5 s it sleeps"
done

# No way works: one line in the recording and on standard error, status 4.
ZOLT_SHIM_FAIL=clock_nanosleep,nanosleep,poll,select ZOLTDEBUG=1 \
    timeout 60 env LD_PRELOAD="$ZOLT_SLEEP_SHIM" "$ZOLT_BIN" -F none.zolt -s 1 -c 4 >/dev/null 2>err.txt
check "no way of sleeping: status" 4 $?
check "no way of sleeping: standard error" \
    "zolt: cannot sleep between snapshots (clock_nanosleep, nanosleep, poll, select: Operation not permitted)" \
    "$(cat err.txt)"
check "no way of sleeping: the recording's last line" \
    "ERROR,T0001, zolt cannot sleep (clock_nanosleep, nanosleep, poll, select: Operation not permitted) - recording ends" \
    "$(tail -1 none.zolt)"
check "no way of sleeping: snapshots" 0 "$(grep -c '^ZZZZ' none.zolt)"

# The interactive wait sleeps the other way too, rather than spinning.
sock="zolt-$$-$RANDOM"
tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 14 \
    "env TERM=vt100 ZOLT_SHIM_COUNT=$WORK/count LD_PRELOAD=$ZOLT_SLEEP_SHIM ASAN_OPTIONS=$ASAN_OPTIONS $ZOLT_BIN -s 1 -c 3; tmux -L $sock wait-for -S done; sleep 60"
timeout 30 tmux -L "$sock" wait-for done
tmux -L "$sock" kill-server 2>/dev/null
check "interactive: calls of clock_nanosleep" "clock_nanosleep 1" "$(grep '^clock_nanosleep ' count)"
# Three waits of a second each, in at most a few calls each.
calls=$(awk '$1 == "nanosleep" { print $2 }' count)
[ "${calls:-0}" -ge 3 ] && [ "$calls" -le 30 ] || fail "interactive: ${calls:-no} calls of nanosleep for three seconds"

# --- a flood of signals: the three lines of a cut-short sleep at most once
# per sleep, and the run keeps its snapshots.
ZOLTDEBUG=1 "$ZOLT_BIN" -F flood.zolt -s 1 -c 6 >/dev/null 2>&1 &
zpid=$!
# (until the run ends: then every sleep of it meets the flood, however fast
# or slow this machine sends)
perl -e 'my $pid = shift; my $n = 0;
    while (kill("WINCH", $pid)) { $n++ }
    print "$n\n"' "$zpid" >sent
wait "$zpid"
check "signal flood: status" 0 $?
check "signal flood: snapshots" 6 "$(grep -c '^ZZZZ' flood.zolt)"
triples=$(grep -c '^sleep got interrupted' flood.zolt)
[ "$triples" -ge 1 ] && [ "$triples" -le 6 ] ||
    fail "signal flood: $triples reports of a cut-short sleep in 6 sleeps ($(cat sent) signals)"
check "signal flood: whole reports" "$triples $triples" \
    "$(grep -c '^ret was ' flood.zolt) $(grep -c '^errno was 4$' flood.zolt)"

# --- a child command holds only its standard streams and what it opens
# itself: not the recording file, not the kernel files kept open.
# The listing is made by the command itself, after exec: nothing of the
# shell's own pipes in it, only what it inherited and its directory handle.
cat >fds <<'SH'
#!/bin/sh
exec ls -l /proc/self/fd/ >"$(dirname "$0")/$(basename "$0").raw.$1"
SH
chmod +x fds && ln -sf fds snapfds && ln -sf fds endfds
# What a command started here holds already: the test's own descriptors.
./fds here </dev/null >/dev/null 2>&1
ZOLT_SNAP=$WORK/snapfds ZOLT_END=$WORK/endfds ZOLTDEBUG=1 "$ZOLT_BIN" -F fds.zolt -s 1 -c 2 \
    </dev/null >/dev/null 2>&1
for raw in *.raw.*; do
    awk '$1 ~ /^l/ && $9 > 2 && $11 !~ /^\/proc\/[0-9]+\/fd$/ { print $9, $11 }' "$raw" | sort >"${raw/.raw/}"
done
for f in snapfds.T0001 snapfds.T0002 endfds.T0002; do
    # The raw listing always holds 0, 1 and 2; the filtered one may be empty.
    [ -s "${f/./.raw.}" ] || { fail "the child command did not list its descriptors ($f)"; continue; }
    check "descriptors of $f beyond the test's own" "" "$(comm -13 fds.here "$f" | sed 's/pipe:.*/pipe/')"
done
finish
