#!/usr/bin/env bash
# What a recording pass opens on this machine, seen by strace: of the mount
# points only those the JFSFILE line records, and no partition file on a
# machine that is not PowerPC and had none at start.
. "$(dirname "$0")/lib.sh"
export ZOLTDEBUG=1

if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
    fail "strace cannot run here (scripts/deps.sh installs it)"
    finish
fi
# The leak check of a sanitizer build cannot run under ptrace.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -qq -e trace=open,openat -o trace "$ZOLT_BIN" -F out.zolt -s 0 -c 4 >/dev/null 2>err.txt
check "exit status" 0 $?
check "nothing said" "" "$(cat err.txt)"
columns=$(grep '^JFSFILE,JFS' out.zolt | tr ',' '\n' | tail -n +3 | wc -l)
mounts=$(wc -l </etc/mtab)
[ "$mounts" -le 128 ] || mounts=128
echo "recorded $columns of $mounts mount points"
# The header opens every mount point once to choose its columns; each of the
# four snapshots opens only those.
check "mount points opened" $((mounts + 4 * columns)) "$(grep -c 'O_PATH' trace)"
zolt_pid=$(head -1 trace | cut -d' ' -f1)
if [ "$(uname -m | cut -c1-3)" != ppc ] && [ ! -e /proc/ppc64/lparcfg ]; then
    # (The configuration capture's own commands may look, once.)
    check "no partition file looked for" 0 "$(grep "^$zolt_pid " trace | grep -c 'ppc64/lparcfg')"
fi
finish
