#!/usr/bin/env bash
# The sampling loop: the number of passes, the clock and the stepping data root.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# -c 1 makes one pass; -c 3 -s 0 makes three without waiting (-c 0 is refused).
for case in "1 1" "3 3" "12 12"; do
    set -- $case
    rm -f out.zolt
    "$ZOLT_SEAM" -F out.zolt -c "$1" -s 0 >/dev/null 2>&1
    check "exit status for -c $1" 0 $?
    check "passes for -c $1" "$2" "$(grep -c '^ZZZZ,' out.zolt)"
done

# The clock: the header sleeps one second, then each pass waits -s seconds.
rm -f out.zolt
"$ZOLT_SEAM" -F out.zolt -c 3 -s 60 >/dev/null 2>&1
check "time lines" "ZZZZ,T0001,14:05:01,05-MAR-2008
ZZZZ,T0002,14:06:01,05-MAR-2008
ZZZZ,T0003,14:07:01,05-MAR-2008" "$(grep '^ZZZZ' out.zolt)"

# The real program waits for real: two passes one second apart.
rm -f out.zolt
start=$(date +%s)
"$ZOLT_BIN" -F out.zolt -c 2 -s 1 >/dev/null 2>&1
took=$(( $(date +%s) - start ))
check "real passes" 2 "$(grep -c '^ZZZZ,' out.zolt)"
[ "$took" -ge 2 ] && [ "$took" -le 6 ] || fail "a real run of 2 passes at 1 s took ${took}s"

finish
