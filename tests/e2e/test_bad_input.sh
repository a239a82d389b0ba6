#!/usr/bin/env bash
# Options and environment values at and past their edges: empty, huge,
# negative, not a number, 10,000 characters. None may crash or hang; a
# refused value gives its one line and status 2, a value taken is kept
# within its buffer. Run in the sanitizer build too, where an overrun fails.
. "$(dirname "$0")/lib.sh"

huge=$(printf '9%.0s' $(seq 10000))
long=$(printf 'x%.0s' $(seq 10000))
ROOT=$WORK/root
for f in stat loadavg uptime; do step_file "$ROOT" "proc/$f" "modern/$f.1"; done
for f in cpuinfo version; do step_file "$ROOT" "proc/$f" "modern/$f"; done
export ZOLT_ROOT=$ROOT

# status_ok NAME RC: ended by itself (not by a signal, not by the timeout).
status_ok() {
    checks=$((checks + 1))
    if [ "$2" -ge 124 ] && [ "$2" != 225 ]; then fail "$1: status $2 (crash, signal or hang)"; fi
}

# A recording of one snapshot with the extra options; its status and stderr.
record() {
    rm -f rec.zolt
    ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 "$@" >out 2>err
}

# Refused: -s, -c, -d, -I with empty, huge, negative and non-numeric values.
while IFS='|' read -r opt need; do
    for v in "" "$huge" "-$huge" -1 abc 12abc " " 0x10; do
        [ "$opt" = -s ] && [ "$v" = -1 ] && continue
        record "$opt" "$v"; rc=$?
        check "$opt '${v:0:20}' status" 2 "$rc"
        check "$opt '${v:0:20}' message" "zolt: $opt needs $need, not '${v:0:300}'" "$(cat err)"
        [ -e rec.zolt ] && fail "$opt '${v:0:20}': a recording was started"
    done
done <<'CASES'
-s|a number of seconds of 0 or more
-c|a count of 1 or more
-d|a number of disks of 1 or more
-I|a percent of 0 or more
CASES

# -l takes any text; a count outside 3..250 becomes 100, as the header says.
while IFS='|' read -r v kept; do
    record -l "$v"; rc=$?
    check "-l '${v:0:20}' status" 0 "$rc"
    check "-l '${v:0:20}' kept" "AAA,disks_per_line,$kept" "$(grep '^AAA,disks_per_line' rec.zolt)"
done <<CASES
|100
$huge|100
-$huge|100
-5|100
abc|100
2|100
3|3
250|250
251|100
CASES

# -r: a run name of 255 characters is kept whole, a longer one is cut there.
for n in 0 255 256 10000; do
    name=$(printf 'r%.0s' $(seq "$n")); [ "$n" = 0 ] && name=
    record -r "$name"; rc=$?
    check "-r of $n status" 0 "$rc"
    want=$((n > 255 ? 255 : n))
    got=$(sed -n 's/^AAA,runname,//p' rec.zolt)
    check "-r of $n kept" "$want" "${#got}"
done

# -F: 511 characters are a name (in directories, since one part of a path
# holds at most 255), 512 are refused without a file.
part=$(printf 'd%.0s' $(seq 200))
mkdir -p "$part/$part"
name511="$part/$part/$(printf 'f%.0s' $(seq 109))"
check "511 characters" 511 "${#name511}"
ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F "$name511" -c 1 -s 0 >out 2>err; rc=$?
check "-F of 511 status" 0 "$rc"
[ -s "$name511" ] || fail "-F of 511: no recording"
ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F "${name511}g" -c 1 -s 0 >out 2>err; rc=$?
check "-F of 512 status" 42 "$rc"
grep -q "longer than 511 characters" err || fail "-F of 512 message: $(cat err)"
[ -e "${name511}g" ] && fail "-F of 512 made a file"
ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F "" -c 1 -s 0 >out 2>err; rc=$?
check "-F empty status" 42 "$rc"
check "-F empty message" "zolt: failed to open output file: No such file or directory" "$(cat err)"
check "-F empty name" "zolt: output filename=" "$(cat out)"

# -C: empty, 10,000 characters, and more names than the 64 entries.
many=$(printf 'p%d:' $(seq 500))
for v in "" "$long" "$many" ":::::"; do
    record -C "$v"; rc=$?
    check "-C '${v:0:20}' status" 0 "$rc"
    check "-C '${v:0:20}' snapshot" 1 "$(grep -c '^ZZZZ' rec.zolt)"
done

# -m: an empty or missing directory ends the run with its message (993).
for v in "" /nonexistent "$long"; do
    ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -m "$v" -F rec.zolt -c 1 -s 0 >out 2>err; rc=$?
    check "-m '${v:0:20}' status" 225 "$rc"
    check "-m '${v:0:20}' message" "Directory attempted was:$v" "$(cat out)"
    grep -q "^changing directory failed: " err || fail "-m '${v:0:20}': $(cat err)"
done

# -g with a file that is not there: its two lines and status 9, before a
# recording is started.
record -g "$WORK/no-such-groups"; rc=$?
check "-g missing file: status" 9 "$rc"
check "-g missing file: message" "opening disk group file: No such file or directory
ERROR: failed to open $WORK/no-such-groups" "$(cat err)"
[ -e rec.zolt ] && fail "-g missing file: a recording was started"

# Group files at their edges, on a machine of 40 disks: 100,000 lines,
# binary bytes, 10,000 names on one line. At most 64 groups are read, each
# of its own disks; a line past its 2047 characters makes no group.
GROOT=$WORK/groot
cp -r "$ROOT" "$GROOT"
for i in $(seq 0 39); do
    printf '   8 %6d sd%s 100 0 800 10 50 0 400 5 0 20 15\n' $((i * 16)) "$i"
done >"$GROOT/proc/diskstats"
group_run() {
    rm -f rec.zolt
    ZOLT_ROOT=$GROOT ZOLTDEBUG=1 timeout 30 "$ZOLT_BIN" -F rec.zolt -c 2 -s 0 -g "$1" >out 2>err
}
for i in $(seq 100000); do echo "g$i sd$((i % 40))"; done >lines.groups
head -c 200000 "$ZOLT_BIN" >binary.groups
{ printf 'wide'; for i in $(seq 10000); do printf ' sd%d' $((i % 40)); done; printf '\nnext sd1\n'; } >wide.groups
while IFS='|' read -r file groups listing; do
    group_run "$file"; rc=$?
    check "-g $file: status" 0 "$rc"
    check "-g $file: snapshots" 2 "$(grep -c '^ZZZZ' rec.zolt)"
    check_snapshots "-g $file" rec.zolt
    got=$(grep '^DGBUSY,Disk Group' rec.zolt | tr ',' '\n' | tail -n +3 | wc -l)
    [ -n "$groups" ] && check "-g $file: groups" "$groups" "$got"
    [ -n "$listing" ] && check "-g $file: listing" "$listing" "$(grep '^BBBG,001,' rec.zolt | cut -c1-40)"
done <<CASES
lines.groups|64|BBBG,001,g1,sd1
binary.groups||
wide.groups|2|BBBG,001,wide,sd1,sd2,sd3,sd4,sd5,sd6,sd
CASES
# The names wholly within the first 2047 characters of the wide line.
whole=$(head -1 wide.groups | cut -c1-2047 | awk '{ print NF - 1 }')
[ "$(head -1 wide.groups | cut -c2048)" != " " ] && whole=$((whole - 1))
check "-g wide.groups: disks of the wide group" "$whole" \
    "$(grep '^BBBG,[0-9]*,wide' rec.zolt | tr ',' '\n' | grep -c '^sd')"
check "-g wide.groups: the next line" 1 "$(grep -c '^BBBG,[0-9]*,next,sd1$' rec.zolt)"

# The child commands of 10,000 characters are ignored with their message;
# the run goes on.
for var in ZOLT_START ZOLT_SNAP ZOLT_END; do
    rm -f rec.zolt
    env "$var=$long" ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 >out 2>err; rc=$?
    check "$var status" 0 "$rc"
    check "$var message" "ERROR zolt: ignoring $var - too long" "$(cat err)"
    check "$var snapshot" 1 "$(grep -c '^ZZZZ' rec.zolt)"
done
# Process names of 10,000 characters in every ZOLTCMD variable.
cmds=()
for i in $(seq 0 63); do cmds+=("ZOLTCMD$i=$long"); done
rm -f rec.zolt
env "${cmds[@]}" ZOLTDEBUG=1 timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 -t >out 2>err; rc=$?
check "ZOLTCMD status" 0 "$rc"
check "ZOLTCMD stderr" "" "$(cat err)"
check "ZOLTCMD snapshot" 1 "$(grep -c '^ZZZZ' rec.zolt)"
rm -f rec.zolt
ZOLTDEBUG=1 ZOLT_ONE_IN="$huge" timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 >out 2>err; rc=$?
check "ZOLT_ONE_IN huge" "0 ERROR zolt: invalid ZOLT_ONE_IN shell variable" "$rc $(cat err)"
rm -f rec.zolt
ZOLTDEBUG=1 ZOLT_TIMESTAMP="$huge" timeout 20 "$ZOLT_BIN" -F rec.zolt -c 1 -s 0 >out 2>err; rc=$?
check "ZOLT_TIMESTAMP huge" "0 " "$rc $(cat err)"

# The largest interval still ends at once on SIGUSR1: the deadline does not
# overflow into the past or hang past the signal.
ZOLTDEBUG=1 "$ZOLT_BIN" -F big.zolt -c 2 -s 2147483647 >out 2>err &
pid=$!
for _ in $(seq 100); do grep -q '^ZZZZ' big.zolt 2>/dev/null && break; sleep 0.1; done
sleep 0.3
kill -USR1 "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    fail "-s 2147483647 did not end on SIGUSR1"
    kill -KILL "$pid"
fi
wait "$pid"; rc=$?
check "-s 2147483647 status" 0 "$rc"
check "-s 2147483647 snapshots" 1 "$(grep -c '^ZZZZ' big.zolt)"

# ZOLT of 10,000 keys applied at the start of the interactive display, in
# a terminal: the run ends by itself after its two passes.
keys=$(head -c 10000 /dev/zero | tr '\0' 'c' | sed 's/cccc/cmkl/g; s/ccc/ntd/g')
screen_of 1 14 "ZOLT='$keys' '$ZOLT_BIN' -s 1 -c 2; echo status=\$? >'$WORK/zrc'" >shown
check "ZOLT of 10,000 keys" "status=0" "$(cat "$WORK/zrc" 2>/dev/null)"
finish
