#!/usr/bin/env bash
# The recording file is only ever a new file of its own, written whole or
# not at all: names planted before the run, a second run to the same name, a
# full disk, the file size limit, closed and inherited descriptors, no
# memory, no descriptors left. Needs root for the small filesystems (a mount
# namespace of its own); without it those checks are said to be skipped.
. "$(dirname "$0")/lib.sh"
export USER=tester

# Every line ends and every snapshot is whole: check_snapshots, and nothing
# after the last snapshot's last line.
whole() { check_snapshots "$1" "$2"; }

# --- names planted before the run: refused with status 42, left as they were
echo "root's secret" >target && chmod 600 target
secret_sum=$(md5sum <target)
ln -s "$PWD/target" link.zolt
ln -s "$PWD/nowhere" dangling.zolt
printf 'forged\n' >open.zolt && chmod 666 open.zolt
mkfifo fifo.zolt
printf 'an earlier recording\n' >earlier.zolt
while read -r name what; do
    ZOLTDEBUG=1 timeout 10 "$ZOLT_BIN" -F "$name" -s 0 -c 1 >out 2>err
    check "$what: status" 42 "$?"
    check "$what: message" "zolt: failed to open output file: File exists
zolt: $name exists already: a recording is only written into a new file, remove it or give another name
zolt: output filename=$name" "$(cat err out)"
done <<'EOF'
link.zolt a symbolic link to a file
dangling.zolt a symbolic link to nothing
open.zolt a file everyone may write
fifo.zolt a FIFO
earlier.zolt an earlier recording
EOF
check "the link's target is untouched" "$secret_sum" "$(md5sum <target)"
check "the link stays a link" "$PWD/target" "$(readlink link.zolt)"
[ -e nowhere ] && fail "the dangling link made its target"
check "the planted file is untouched" "forged 666" "$(cat open.zolt) $(stat -c %a open.zolt)"
check "the FIFO is still a FIFO" "fifo" "$(stat -c %F fifo.zolt)"
check "the earlier recording is untouched" "an earlier recording" "$(cat earlier.zolt)"

# A new file is readable by its owner only, whatever the umask: with -T it
# holds every user's command lines.
(umask 000 && ZOLTDEBUG=1 "$ZOLT_BIN" -F mode.zolt -s 0 -c 1 -t -T >/dev/null 2>&1)
check "a new recording's mode" 600 "$(stat -c %a mode.zolt)"

# Two runs to the same name: the second is refused, the first goes on whole.
"$ZOLT_BIN" -p -F twice.zolt -s 1 -c 3 >first.pid 2>first.err
check "first run: status" 0 "$?"
"$ZOLT_BIN" -p -F twice.zolt -s 1 -c 3 >second.out 2>second.err
check "second run: status" 42 "$?"
first=$(cat first.pid)
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
check "first run: three snapshots" "T0001 T0002 T0003" "$(grep '^ZZZZ' twice.zolt | cut -d, -f2 | paste -sd' ')"
check "first run: one run's header" 1 "$(grep -c '^AAA,progname' twice.zolt)"
whole "first run" twice.zolt

# --- write failures: status 3, a message, and only whole snapshots kept.
# small SIZE SCRIPT: runs bash SCRIPT in ./small, a tmpfs of SIZE of a mount
# namespace of its own; what it leaves in ./small is copied to ./kept. Its
# messages go to ../out and ../err, outside the full filesystem.
small() {
    rm -rf small kept && mkdir small kept
    unshare -m bash -c 'mount -t tmpfs -o size="$1" tmpfs small && cd small && bash -c "$2"; rc=$?
        cp -a . ../kept/; exit $rc' small "$@"
}
if unshare -m true 2>/dev/null; then
    # Full in the middle of the run, in the foreground.
    small 64k 'ZOLTDEBUG=1 "$ZOLT_BIN" -F mid.zolt -s 0 -c 100 >../out 2>../err'
    check "disk full mid-run: status" 3 "$?"
    check "disk full mid-run: message" "zolt: cannot write the recording file mid.zolt: No space left on device; it ends with the last snapshot written whole" "$(cat err)"
    whole "disk full mid-run" kept/mid.zolt
    n=$(grep -c '^ZZZZ' kept/mid.zolt)
    [ "$n" -ge 1 ] && [ "$n" -lt 100 ] || fail "disk full mid-run: $n snapshots kept"

    # Full from the start, in the background: the caller is told, and no
    # empty file is left to refuse the next run of the name.
    small 64k 'head -c 1M /dev/zero >filler 2>/dev/null; "$ZOLT_BIN" -F start.zolt -s 0 -c 100 >../out 2>../err'
    check "disk full at start: status" 3 "$?"
    check "disk full at start: message" "zolt: cannot write the recording file start.zolt: No space left on device; nothing was recorded and the file is removed" "$(cat err)"
    [ -e kept/start.zolt ] && fail "disk full at start: a file was left"

    # Full in the middle of a background run: the header fits, the caller
    # returns with 0, the background process ends at the failure with whole
    # snapshots (not after its 100000 snapshots).
    small 64k '"$ZOLT_BIN" -p -F bg.zolt -s 0 -c 100000 >../pid 2>../err; echo $? >../rc
        for _ in $(seq 200); do kill -0 "$(cat ../pid)" 2>/dev/null || break; sleep 0.05; done
        kill -0 "$(cat ../pid)" 2>/dev/null && kill "$(cat ../pid)" && echo "still running" >>../err'
    check "disk full in the background: caller's status and words" "0 " "$(cat rc) $(cat err)"
    whole "disk full in the background" kept/bg.zolt
else
    echo "skipped: the full-disk checks need a mount namespace (root)"
fi

# The file size limit: a failed write (EFBIG), not death by SIGXFSZ.
(ulimit -f 100 && ZOLTDEBUG=1 "$ZOLT_BIN" -F limit.zolt -s 0 -c 200 >out 2>err)
check "file size limit: status" 3 "$?"
check "file size limit: message" "zolt: cannot write the recording file limit.zolt: File too large; it ends with the last snapshot written whole" "$(cat err)"
whole "file size limit" limit.zolt

# --- closed standard descriptors, and descriptors inherited from the caller:
# the snapshot command (at pass 3) becomes a sleep whose descriptors are
# looked at from outside.
cat >snap.sh <<'EOF'
#!/bin/sh
echo $$ >"pid.$1"
exec sleep 3
EOF
chmod +x snap.sh
# descriptors_of FILE: the descriptors of the process whose id FILE will
# hold, once it is the sleep.
descriptors_of() {
    local pid
    for _ in $(seq 150); do [ -s "$1" ] && break; sleep 0.1; done
    pid=$(cat "$1" 2>/dev/null)
    for _ in $(seq 50); do [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = sleep ] && break; sleep 0.05; done
    for f in /proc/"$pid"/fd/*; do echo "${f##*/} $(readlink "$f")"; done | sort -n
}
# The figures are real: CPU_ALL's four shares make 100 %, PROC's run queue
# has at least this process in it.
figures() {
    awk -F, '$1 == "CPU_ALL" && $2 ~ /^T/ { s = $3 + $4 + $5 + $6; if (s < 99 || s > 101) print "CPU_ALL sums to " s ": " $0 }
             $1 == "PROC" && $2 ~ /^T/ && $3 < 1 { print "PROC: " $0 }' "$1"
}
export ZOLT_ONE_IN=3
while read -r redir what; do
    rm -f pid.*
    eval "ZOLT_SNAP=\$PWD/snap.sh \"\$ZOLT_BIN\" -F closed$what.zolt -s 1 -c 4 9>inherited $redir"
    check "$redir: the snapshot command's descriptors" "0 /dev/null
1 /dev/null
2 /dev/null" "$(descriptors_of pid.T0003)"
    for _ in $(seq 50); do [ "$(grep -c '^DISKBSIZE,T0004' "closed$what.zolt")" = 1 ] && break; sleep 0.1; done
    check "$redir: CPU_ALL and PROC are read" "" "$(figures "closed$what.zolt")"
    check "$redir: four snapshots" 4 "$(grep -c '^ZZZZ' "closed$what.zolt")"
done <<'EOF'
<&- in
>&- out
2>&- err
EOF
# In the foreground the snapshot command has the caller's 0-2 (/dev/null in
# place of the closed one) and nothing else of zolt's or the caller's.
rm -f pid.*
ZOLTDEBUG=1 ZOLT_SNAP=$PWD/snap.sh "$ZOLT_BIN" -F fg.zolt -s 0 -c 3 9>inherited 2>&- >stdout.txt </dev/null
check "foreground, 2>&-: the snapshot command's descriptors" "0 /dev/null
1 $PWD/stdout.txt
2 /dev/null" "$(descriptors_of pid.T0003)"
unset ZOLT_ONE_IN

# --- no memory: the program's own message and status 1, not an abort; the
# file keeps no part of the snapshot it was in.
mkdir -p huge/proc huge/etc
for f in stat cpuinfo meminfo uptime loadavg; do
    cp "$ZOLT_FIXTURES/modern/$f$([ -e "$ZOLT_FIXTURES/modern/$f.1" ] && echo .1)" huge/proc/$f
done
truncate -s 200M huge/proc/meminfo # read whole, it needs more than the limit
# A sanitizer build maps terabytes of shadow memory at start, which no
# address space limit allows: there the normal build's run is the check.
if ldd "$ZOLT_BIN" 2>/dev/null | grep -q libasan; then
    echo "out of memory: not checked in the sanitizer build"
else
    (ulimit -v 100000 && ZOLT_ROOT=$PWD/huge ZOLTDEBUG=1 "$ZOLT_BIN" -F oom.zolt -s 0 -c 2 >out 2>err)
    check "out of memory: status and message" "1 zolt: out of memory" "$? $(cat err)"
    check "out of memory: no part of a snapshot" "" "$(grep '^ZZZZ' oom.zolt)"
    [ "$(tail -c1 oom.zolt | od -An -tx1 | tr -d ' ')" = 0a ] || fail "out of memory: a partial line"
fi

# --- no descriptors left: what could not be opened is said once, each on a
# line of its own; the run goes on.
(ulimit -n 10 && ZOLTDEBUG=1 "$ZOLT_BIN" -F fds.zolt -s 0 -c 3 -t >out 2>err)
check "ulimit -n 10: status" 0 "$?"
check "ulimit -n 10: what could not be opened" "zolt: cannot open /proc: Too many open files
zolt: cannot open the commands of the configuration capture: Too many open files" \
    "$(grep -E 'open /proc:|configuration' err | sort)"
check "ulimit -n 10: each said once" "" "$(sort err | uniq -d)"
check "ulimit -n 10: every message a whole line" "$(grep -c . err)" "$(wc -l <err)"
check "ulimit -n 10: nothing on standard output" "" "$(cat out)"
finish
