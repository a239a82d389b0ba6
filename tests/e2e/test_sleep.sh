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
