#!/usr/bin/env bash
# The files of every process are kept open between passes, as many as the
# limit on open files allows: with a limit far below the processes (64
# descriptors for 500 processes), one that fits part of them, and a soft
# limit that zolt raises, the TOP lines of 500 idle processes of this
# machine are the same as without a limit, and nothing is said.
. "$(dirname "$0")/lib.sh"
export ZOLTDEBUG=1

# 500 sleepers under a name of their own, selected by the command filter so
# that every one is written, idle or not.
cp "$(command -v sleep)" zfdsleep
pids=()
for _ in $(seq 500); do
    ./zfdsleep 600 &
    pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do
    [ "$(grep -l '^[0-9]* (zfdsleep)' /proc/[0-9]*/stat 2>/dev/null | wc -l)" -ge 500 ] && break
    sleep 0.1
done

# record NAME ULIMIT-OPTIONS: the sorted TOP lines of a run of 3 snapshots.
record() {
    local name=$1
    shift
    (
        [ $# -eq 0 ] || ulimit "$@" || exit 99
        exec "$ZOLT_BIN" -F "$name.zolt" -s 1 -c 3 -t -C zfdsleep
    ) >"$name.out" 2>"$name.err"
    echo "$?"
}
check "status without a limit" 0 "$(record free)"
for limit in "-n 64" "-n 300" "-Sn 64"; do
    name=limit${limit// /}
    check "status with ulimit $limit" 0 "$(record "$name" $limit)"
    check "nothing said with ulimit $limit" "" "$(cat "$name.out" "$name.err")"
    check "TOP lines with ulimit $limit" "$(grep '^TOP,0' free.zolt | sort)" \
        "$(grep '^TOP,0' "$name.zolt" | sort)"
done
check "every sleeper in both later snapshots" 1000 "$(grep -c '^TOP,0.*,zfdsleep$' free.zolt)"

finish
