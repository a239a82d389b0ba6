#!/usr/bin/env bash
# The memory and virtual memory lines of recordings on this machine: MEM
# against free -k and /proc/meminfo read over and over while zolt read them,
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

# agree NAME RECORDED_MB LOW_KB HIGH_KB: within 1 % (and the rounding to
# 0.1 MB) of the range the reference went through while zolt read it.
agree() {
    awk -v n="$1" -v r="$2" -v lo="$3" -v hi="$4" 'BEGIN {
        lo /= 1024; hi /= 1024
        ok = r >= lo - 0.01 * lo - 0.05 && r <= hi + 0.01 * hi + 0.05
        printf "%s %s MB, reference %.1f to %.1f MB: %s\n", n, r, lo, hi, (ok ? "agree" : "differ")
    }'
}

# The references are read over and over from zolt's start until its line is
# in the file: zolt read the kernel's figures somewhere in that time, and a
# loaded machine's memory moves meanwhile.
"$ZOLT_BIN" -F mem.zolt -c 2 -s 3 >/dev/null 2>err.txt &
pid=$!
: >free.txt
: >meminfo.txt
for _ in $(seq 2000); do
    free -k >>free.txt
    cat /proc/meminfo >>meminfo.txt
    grep -q '^MEM,T0001,' mem.zolt 2>/dev/null && break
    sleep 0.01
done
grep -q '^MEM,T0001,' mem.zolt || fail "no MEM line within 20 s"
wait $pid
check "MEM: exit status" 0 $?
check "MEM: nothing on standard error" "" "$(cat err.txt)"
line=$(grep '^MEM,T0001,' mem.zolt)
f() { cut -d, -f"$1" <<<"$line"; }
range() { awk '{ if (n++ == 0) lo = hi = $1; if ($1 < lo) lo = $1; if ($1 > hi) hi = $1 } END { print lo, hi }'; }
key() { awk -v k="$1:" '$1 == k { print $2 }' meminfo.txt | range; }
col() { awk -v r="$1" -v c="$2" '$1 == r { print $c }' free.txt | range; }
results=$(
    agree "memtotal (free -k)" "$(f 3)" $(col Mem: 2)
    agree "memfree (free -k)" "$(f 7)" $(col Mem: 4)
    agree "swapfree (free -k)" "$(f 10)" $(col Swap: 4)
    agree "memtotal (meminfo)" "$(f 3)" $(key MemTotal)
    agree "memfree (meminfo)" "$(f 7)" $(key MemFree)
    agree "cached (meminfo)" "$(f 12)" $(key Cached)
    agree "swapfree (meminfo)" "$(f 10)" $(key SwapFree)
)
echo "$results"
check "MEM agrees with free -k and /proc/meminfo" "memtotal (free -k): agree
memfree (free -k): agree
swapfree (free -k): agree
memtotal (meminfo): agree
memfree (meminfo): agree
cached (meminfo): agree
swapfree (meminfo): agree" "$(sed 's/ [^ ]* MB, reference .*: / /; s/) /): /' <<<"$results")"
check "MEM: no bigfree" "-1.0" "$(f 14)"

# A dd that reads and writes 32 MB past the page cache between the two VM
# readings. Its growth of pgpgin and pgpgout (KB) lies within the recorded
# difference, and that within the growth over the whole run.
counters() { awk '$1 == "pgpgin" { i = $2 } $1 == "pgpgout" { o = $2 } END { print i, o }' /proc/vmstat; }
dd if=/dev/zero of=data bs=1M count=32 oflag=direct 2>dd.err ||
    fail "dd needs a directory on a disk that takes direct I/O: $(cat dd.err)"
# The dd must end within the interval: zolt sleeps the interval from the end
# of its first pass, so a dd over by a second before the interval's end is
# within it. On a machine too loaded for that, the run is made again with a
# longer interval.
for interval in 5 20 60; do
    rm -f vm.zolt data2
    read -r in0 out0 <<<"$(counters)"
    "$ZOLT_BIN" -F vm.zolt -c 2 -s $interval >/dev/null 2>err.txt &
    pid=$!
    wait_line vm.zolt '^VM,T0001,' || fail "no VM line within 20 s"
    seen=$(date +%s%N)
    read -r in1 out1 <<<"$(counters)"
    dd if=data of=/dev/null bs=1M iflag=direct 2>>dd.err
    dd if=/dev/zero of=data2 bs=1M count=32 oflag=direct 2>>dd.err
    read -r in2 out2 <<<"$(counters)"
    took=$((($(date +%s%N) - seen) / 1000000))
    wait $pid
    rc=$?
    read -r in3 out3 <<<"$(counters)"
    [ "$took" -lt $(((interval - 1) * 1000)) ] && break
    echo "the dd ended ${took} ms into a ${interval}-second interval: again with a longer one"
done
check "VM: exit status" 0 $rc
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
