#!/usr/bin/env bash
# The memory and virtual memory lines of recordings on this machine: MEM
# against free -k and /proc/meminfo read the moment the line was written,
# and the VM paging counts over a dd against the kernel's own counters read
# around it.
. "$(dirname "$0")/lib.sh"
export ZOLTDEBUG=1

# wait_line FILE PATTERN: until a line of FILE matches (at most 20 s). The
# recording is flushed at the end of each pass.
wait_line() {
    local i
    for i in $(seq 2000); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.01
    done
    return 1
}

# agree NAME RECORDED_MB REFERENCE_KB: within 1 % (and the rounding to 0.1 MB).
agree() {
    awk -v n="$1" -v r="$2" -v k="$3" 'BEGIN {
        m = k / 1024; d = r - m; if (d < 0) d = -d
        printf "%s %s MB, reference %.1f MB: %s\n", n, r, m, (d <= 0.01 * m + 0.05 ? "agree" : "differ")
    }'
}

"$ZOLT_BIN" -F mem.zolt -c 2 -s 3 >/dev/null 2>err.txt &
pid=$!
wait_line mem.zolt '^MEM,T0001,' || fail "no MEM line within 20 s"
free -k >free.txt
cat /proc/meminfo >meminfo.txt
wait $pid
check "MEM: exit status" 0 $?
check "MEM: nothing on standard error" "" "$(cat err.txt)"
line=$(grep '^MEM,T0001,' mem.zolt)
f() { cut -d, -f"$1" <<<"$line"; }
key() { awk -v k="$1:" '$1 == k { print $2 }' meminfo.txt; }
col() { awk -v r="$1" -v c="$2" '$1 == r { print $c }' free.txt; }
results=$(
    agree "memtotal (free -k)" "$(f 3)" "$(col Mem: 2)"
    agree "memfree (free -k)" "$(f 7)" "$(col Mem: 4)"
    agree "swapfree (free -k)" "$(f 10)" "$(col Swap: 4)"
    agree "memtotal (meminfo)" "$(f 3)" "$(key MemTotal)"
    agree "memfree (meminfo)" "$(f 7)" "$(key MemFree)"
    agree "cached (meminfo)" "$(f 12)" "$(key Cached)"
    agree "swapfree (meminfo)" "$(f 10)" "$(key SwapFree)"
)
echo "$results"
check "MEM agrees with free -k and /proc/meminfo" "$(sed 's/: .*/: agree/' <<<"$results")" "$results"
check "MEM: no bigfree" "-1.0" "$(f 14)"

# A dd that reads and writes 32 MB past the page cache between the two VM
# readings. Its growth of pgpgin and pgpgout (KB) lies within the recorded
# difference, and that within the growth over the whole run.
counters() { awk '$1 == "pgpgin" { i = $2 } $1 == "pgpgout" { o = $2 } END { print i, o }' /proc/vmstat; }
dd if=/dev/zero of=data bs=1M count=32 oflag=direct 2>dd.err ||
    fail "dd needs a directory on a disk that takes direct I/O: $(cat dd.err)"
read -r in0 out0 <<<"$(counters)"
"$ZOLT_BIN" -F vm.zolt -c 2 -s 5 >/dev/null 2>err.txt &
pid=$!
wait_line vm.zolt '^VM,T0001,' || fail "no VM line within 20 s"
read -r in1 out1 <<<"$(counters)"
dd if=data of=/dev/null bs=1M iflag=direct 2>>dd.err
dd if=/dev/zero of=data2 bs=1M count=32 oflag=direct 2>>dd.err
read -r in2 out2 <<<"$(counters)"
wait $pid
check "VM: exit status" 0 $?
read -r in3 out3 <<<"$(counters)"
check "VM: nothing on standard error" "" "$(cat err.txt)"
check "VM: the header once, before the first line" "VM,Paging VM,T0001 VM,T0002" \
    "$(grep '^VM,' vm.zolt | cut -d, -f1,2 | cut -d' ' -f1 | tr '\n' ' ' | sed 's/ $//')"
first=$(grep '^VM,T0001,' vm.zolt | cut -d, -f9-)
# 0 for each count this kernel keeps, -1 for one it does not.
baseline=$(grep '^VM,Paging' vm.zolt | cut -d, -f9- | tr ',' '\n' |
    while read -r key; do grep -q "^$key " /proc/vmstat && echo 0 || echo -1; done | paste -sd,)
check "VM: the first line is its own baseline" "$baseline" "$first"
rec_in=$(grep '^VM,T0002,' vm.zolt | cut -d, -f9)
rec_out=$(grep '^VM,T0002,' vm.zolt | cut -d, -f10)
echo "pgpgin: dd $((in2 - in1)) KB <= recorded $rec_in KB <= run $((in3 - in0)) KB"
echo "pgpgout: dd $((out2 - out1)) KB <= recorded $rec_out KB <= run $((out3 - out0)) KB"
# between DD RECORDED RUN
between() { [ "$1" -ge 32768 ] && [ "$1" -le "$2" ] && [ "$2" -le "$3" ] && echo yes; }
check "VM: pgpgin over the dd" yes "$(between $((in2 - in1)) "$rec_in" $((in3 - in0)))"
check "VM: pgpgout over the dd" yes "$(between $((out2 - out1)) "$rec_out" $((out3 - out0)))"
finish
