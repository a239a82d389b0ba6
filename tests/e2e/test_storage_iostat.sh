#!/usr/bin/env bash
# On this machine, while dd writes a file with O_DIRECT: the DISKWRITE KB/s
# and DISKXFER of the written device in a 1-second recording agree with
# iostat -dk 1 run beside it. Its extended columns are taken, so that the
# transfers are reads and writes alone, as zolt counts them: its tps also
# counts the discards that a filesystem mounted with "discard" sends while
# other files are deleted.
. "$(dirname "$0")/lib.sh"
command -v iostat >/dev/null || { fail "iostat is not installed"; finish; }

dev=$(basename "$(df --output=source "$WORK" | tail -1)")
grep -qw "$dev" /proc/diskstats || { fail "no /proc/diskstats line for $dev"; finish; }

writer=
stop_writer() { [ -n "$writer" ] && kill "$writer" 2>/dev/null; wait 2>/dev/null; }
trap 'stop_writer; rm -rf "$WORK"' EXIT
# The same 256 MB written over and over, so the disk never fills.
sh -c 'while :; do dd if=/dev/zero of=ddfile bs=1M count=256 oflag=direct conv=notrunc status=none; done' &
writer=$!
sleep 1

iostat -dkx 1 11 "$dev" >iostat.out &
io=$!
ZOLTDEBUG=1 "$ZOLT_BIN" -F out.zolt -s 1 -c 10 >/dev/null 2>&1
check "zolt exit status" 0 $?
wait "$io"
stop_writer
writer=

col=$(grep '^DISKWRITE,Disk' out.zolt | tr ',' '\n' | grep -nx "$dev" | cut -d: -f1)
[ -n "$col" ] || { fail "$dev is not a column of the recording"; finish; }
zolt=$(awk -F, -v c="$col" '/^DISKWRITE,T/ { w += $c; n++ } /^DISKXFER,T/ { x += $c }
    END { printf "%.1f %.1f", w / n, x / n }' out.zolt)
# iostat: the mean of its reports after the first (which covers the time since boot).
ios=$(awk -v d="$dev" '/^Device/ { for (k = 1; k <= NF; k++) h[$k] = k; r++; next }
    $1 == d && r > 1 { w += $h["wkB/s"]; x += $h["r/s"] + $h["w/s"]; n++ }
    END { printf "%.1f %.1f", w / n, x / n }' iostat.out)
echo "zolt   $dev write KB/s, transfers/s: $zolt"
echo "iostat $dev write KB/s, transfers/s: $ios"
read -r zw zx <<<"$zolt"
read -r iw ix <<<"$ios"
for f in "write-KB/s $zw $iw" "transfers/s $zx $ix"; do
    set -- $f
    checks=$((checks + 1))
    awk -v what="$1" -v a="$2" -v b="$3" 'BEGIN { d = b > 0 ? (a - b) / b : 1; if (d < 0) d = -d
        printf "%s differs by %.1f %%\n", what, d * 100; exit !(d <= 0.10) }' ||
        fail "$1: zolt $2 and iostat $3 differ by more than 10 %"
done
# The writer must have shown: some megabytes a second.
checks=$((checks + 1))
awk -v w="$zw" 'BEGIN { exit !(w > 1024) }' || fail "write rate $zw KB/s is too low to judge by"
finish
