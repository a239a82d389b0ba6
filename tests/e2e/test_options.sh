#!/usr/bin/env bash
# What the command line alone makes zolt print, and its exit statuses.
. "$(dirname "$0")/lib.sh"
expected="$ZOLT_SRC/tests/e2e/expected"

out=$("$ZOLT_BIN" -V 2>err); rc=$?
check "-V output" "zolt verion 12a" "$out"
check "-V status" 0 "$rc"
check "-V stderr" "" "$(cat err)"

"$ZOLT_BIN" -? >out 2>err; rc=$?
check_file "-? prints the hint" "$expected/hint.txt" out
check "-? status" 0 "$rc"
check "-? stderr" "" "$(cat err)"

"$ZOLT_BIN" -h >out 2>err; rc=$?
check_file "-h prints hint and full help" "$expected/help.txt" out
check "-h status" 0 "$rc"

# An unknown option and a missing argument: the parser's word, then the hint,
# and a status a script can tell from a recording that started.
for bad in "-k" "-Q" "-s" "-f -c"; do
    "$ZOLT_BIN" $bad >out 2>err; rc=$?
    check_file "$bad prints the hint" "$expected/hint.txt" out
    check "$bad status" 2 "$rc"
    grep -q "option" err || fail "$bad: no diagnostic on stderr: $(cat err)"
done

# Refused values: one line naming the option and the value, status 2, no
# recording file and no screen.
while IFS='|' read -r args message; do
    mkdir -p refused && rm -f refused/*
    (cd refused && ZOLTDEBUG=1 "$ZOLT_BIN" $args >../out 2>../err); rc=$?
    check "$args status" 2 "$rc"
    check "$args message" "$message" "$(cat err)"
    check "$args stdout" "" "$(cat out)"
    check "$args files" "" "$(ls refused)"
done <<'CASES'
-F rec.zolt -s abc|zolt: -s needs a number of seconds of 0 or more, not 'abc'
-F rec.zolt -c -5|zolt: -c needs a count of 1 or more, not '-5'
-f -c 0|zolt: -c needs a count of 1 or more, not '0'
-F rec.zolt -d -1|zolt: -d needs a number of disks of 1 or more, not '-1'
-F rec.zolt -d -2147483648|zolt: -d needs a number of disks of 1 or more, not '-2147483648'
-F rec.zolt -I -3|zolt: -I needs a percent of 0 or more, not '-3'
-s -1|zolt: -s needs a number of seconds of 0 or more, not '-1'
CASES

# -s 0 stays allowed: no wait between snapshots.
ZOLTDEBUG=1 "$ZOLT_BIN" -F zero.zolt -s 0 -c 2 -I 0.5 >out 2>err; rc=$?
check "-s 0 status" 0 "$rc"
check "-s 0 snapshots" 2 "$(grep -c '^ZZZZ' zero.zolt)"

# A program name with a directory is shown without it.
mkdir -p bin && cp "$ZOLT_BIN" bin/zoltx
./bin/zoltx -? | head -2 | tail -1 >out
check "progname in hint" "Hint: zoltx [-h] [-s <seconds>] [-c <count>] [-f -d <disks> -t -r <name>] [-x]" "$(cat out)"

# -m with a directory that cannot be entered: exit(993), which a shell sees as 225.
"$ZOLT_BIN" -m /nonexistent >out 2>err; rc=$?
check "-m stdout" "Directory attempted was:/nonexistent" "$(cat out)"
check "-m stderr" "changing directory failed: No such file or directory" "$(cat err)"
check "-m status" $((993 % 256)) "$rc"

# -m changes directory before the recording file is named.
mkdir -p there
ZOLTDEBUG=1 "$ZOLT_BIN" -m there -F rec.zolt -c 1 -s 0 >/dev/null 2>&1
[ -s there/rec.zolt ] || fail "-m did not change directory before recording"

# A -F name longer than its buffer is refused, never cut.
long=$(printf 'f%.0s' $(seq 600))
"$ZOLT_BIN" -F "$long" -c 1 -s 0 >out 2>err; rc=$?
check "long -F status" 42 "$rc"
grep -q "longer than 511 characters" err || fail "long -F message: $(cat err)"
ls | grep -q '^fff' && fail "a cut file name was created"

# ZOLT_ONE_IN out of range: the message, and the run goes on.
ZOLTDEBUG=1 ZOLT_ONE_IN=99999999999999999999 "$ZOLT_BIN" -F one.zolt -c 1 -s 0 >out 2>err; rc=$?
check "ZOLT_ONE_IN message" "ERROR zolt: invalid ZOLT_ONE_IN shell variable" "$(cat err)"
check "ZOLT_ONE_IN run" 0 "$rc"

# A start command longer than 256 characters is ignored with a message.
ZOLTDEBUG=1 ZOLT_START="/bin/$(printf 'x%.0s' $(seq 300))" "$ZOLT_BIN" -F s.zolt -c 1 -s 0 >out 2>err
check "long ZOLT_START" "ERROR zolt: ignoring ZOLT_START - too long" "$(cat err)"

finish
