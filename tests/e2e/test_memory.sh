#!/usr/bin/env bash
# The memory, large page and virtual memory sections: MEM, HUGEPAGES and VM
# lines of whole recordings on fixture machines, checked against values
# worked out here from the same readings, their rrdtool lines run through
# the real rrdtool, and the three panels.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# mem_line TAG MEMINFO: the MEM line of that reading. A key is the first line
# that begins with it; a missing one is -1 KB.
mem_line() {
    awk -v tag="$1" '
    function kb(k,   i, s) {
        for (i = 1; i <= n; i++)
            if (index(L[i], k) == 1) { s = substr(L[i], length(k) + 1); sub(/^[: ]*/, "", s); return s + 0 }
        return -1
    }
    function mb(k) { return sprintf("%.1f", kb(k) / 1024) }
    { L[++n] = $0 }
    END {
        printf "MEM,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,-1.0,%s,%s,%s\n", tag, mb("MemTotal"),
            mb("HighTotal"), mb("LowTotal"), mb("SwapTotal"), mb("MemFree"), mb("HighFree"),
            mb("LowFree"), mb("SwapFree"), mb("MemShared"), mb("Cached"), mb("Active"),
            mb("Buffers"), mb("SwapCached"), mb("Inactive")
    }' "$2"
}

vm_levels="nr_dirty nr_writeback nr_unstable nr_page_table_pages nr_mapped nr_slab"
vm_counts="pgpgin pgpgout pswpin pswpout pgfree pgactivate pgdeactivate pgfault pgmajfault
pginodesteal slabs_scanned kswapd_steal kswapd_inodesteal pageoutrun allocstall pgrotated
pgalloc_high pgalloc_normal pgalloc_dma pgrefill_high pgrefill_normal pgrefill_dma pgsteal_high
pgsteal_normal pgsteal_dma pgscan_kswapd_high pgscan_kswapd_normal pgscan_kswapd_dma
pgscan_direct_high pgscan_direct_normal pgscan_direct_dma"
vm_header="VM,Paging and Virtual Memory,$(echo $vm_levels $vm_counts | tr ' ' ,)"

# vm_values SEP PREVIOUS CURRENT: the levels of CURRENT, then the growth of
# each count, each found by its key's name (-1 for a key missing from either).
vm_values() {
    awk -v sep="$1" -v levels="$vm_levels" -v counts="$(echo $vm_counts)" '
    FNR == 1 { f++ }
    f == 1 && !(($1) in a) { a[$1] = $2 }
    f == 2 && !(($1) in b) { b[$1] = $2 }
    function at(t, k) { return (k in t) ? t[k] : -1 }
    END {
        nl = split(levels, l, " "); nc = split(counts, c, " ")
        for (i = 1; i <= nl; i++) printf "%s%.0f", sep, at(b, l[i])
        for (i = 1; i <= nc; i++)
            printf "%s%.0f", sep, (at(a, c[i]) < 0 || at(b, c[i]) < 0) ? -1 : at(b, c[i]) - at(a, c[i])
        printf "\n"
    }' "$2" "$3"
}

# The modern machine: start-up and pass 1 read the first readings, pass 2
# the second. /proc/vmstat lists some thirty other keys first.
modern_roots() {
    local n r
    for n in 0 1 2; do
        r=$([ "$n" = 2 ] && echo 2 || echo 1)
        step_file "$1/$n" proc/stat "modern/stat.$r"
        step_file "$1/$n" proc/meminfo "$2/meminfo${3:-}.$r"
        step_file "$1/$n" proc/vmstat "modern/vmstat${3:-}.$r"
    done
}
modern_roots modern modern

ZOLT_TEST_STEPS=$WORK/modern "$ZOLT_SEAM" -F out.zolt -c 2 -s 2 >/dev/null 2>err.txt
check "modern: exit status" 0 $?
check "modern: nothing on standard error" "" "$(cat err.txt)"
m=$ZOLT_FIXTURES/modern
check "modern: MEM lines" "MEM,Memory MB alpha,memtotal,hightotal,lowtotal,swaptotal,memfree,highfree,lowfree,swapfree,memshared,cached,active,bigfree,buffers,swapcached,inactive
$(mem_line T0001 "$m/meminfo.1")
$(mem_line T0002 "$m/meminfo.2")" "$(grep '^MEM,' out.zolt)"
check "modern: no high or low memory, no bigfree" "MEM,T0001,24102.2,-0.0,-0.0,0.0,21224.0,-0.0,-0.0,0.0,-0.0,1670.5,421.4,-1.0,24.7,0.0,1548.0" \
    "$(grep '^MEM,T0001' out.zolt)"
# The first line is its own baseline: no totals since boot.
check "modern: VM lines" "$vm_header
VM,T0001$(vm_values , "$m/vmstat.1" "$m/vmstat.1")
VM,T0002$(vm_values , "$m/vmstat.1" "$m/vmstat.2")" "$(grep '^VM,' out.zolt)"
# kswapd_steal, allocstall, the high zone, the refill and steal counters and
# the zone scans are not kept by this kernel: -1, not counted.
check "modern: VM values by name" "VM,T0002,59989,0,0,60936,6260,-1,360,713296,0,0,42058,24,0,76938,5,0,0,-1,0,0,-1,0,-1,35269,0,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1" \
    "$(grep '^VM,T0002' out.zolt)"
check "modern: the VM header once, right before the first VM line, after MEM" \
    "ZZZZ MEM VM VM ZZZZ MEM VM" \
    "$(sed -n '/^ZZZZ/,$p' out.zolt | cut -d, -f1 | grep -E '^(ZZZZ|MEM|VM|HUGEPAGES)$' | tr '\n' ' ' | sed 's/ $//')"
check "modern: MEM header among the fixed headers" "CPU_ALL MEM PROC" \
    "$(sed '/^ZZZZ/q' out.zolt | grep -E '^(CPU_ALL|MEM|PROC),' | cut -d, -f1 | tr '\n' ' ' | sed 's/ $//')"
check "modern: no huge pages, no HUGEPAGES lines" 0 "$(grep -c '^HUGEPAGES' out.zolt)"

# rrdtool: the same values as update commands for mem.rrd and vm.rrd,
# accepted by the real rrdtool.
rm -f out.zolt
ZOLT_TEST_STEPS=$WORK/modern "$ZOLT_SEAM" -R -F out.zolt -c 2 -s 60 >/dev/null 2>&1
check "rrdtool: mem.rrd lines" "rrdtool update mem.rrd 1204725901:$(mem_line T "$m/meminfo.1" | cut -d, -f3- | tr , :)
rrdtool update mem.rrd 1204725961:$(mem_line T "$m/meminfo.2" | cut -d, -f3- | tr , :)" \
    "$(grep '^rrdtool update mem.rrd' out.zolt)"
check "rrdtool: vm.rrd lines" "rrdtool update vm.rrd 1204725901$(vm_values : "$m/vmstat.1" "$m/vmstat.1")
rrdtool update vm.rrd 1204725961$(vm_values : "$m/vmstat.1" "$m/vmstat.2")" \
    "$(grep '^rrdtool update vm.rrd' out.zolt)"
check "rrdtool: headers still written once" "$vm_header" "$(grep '^VM,' out.zolt)"
(
    mkdir rrd && cd rrd
    rrdtool create mem.rrd --start 1204725800 --step 60 \
        $(for i in $(seq 15); do echo "DS:m$i:GAUGE:120:U:U"; done) RRA:LAST:0.5:1:10
    rrdtool create vm.rrd --start 1204725800 --step 60 \
        $(for i in $(seq 37); do echo "DS:v$i:GAUGE:120:U:U"; done) RRA:LAST:0.5:1:10
    grep -E '^rrdtool update (mem|vm).rrd' ../out.zolt | sh 2>errors
    echo "status $?"
    cat errors
    rrdtool lastupdate mem.rrd | tail -1
    rrdtool lastupdate vm.rrd | tail -1
) >rrd.out 2>&1
last() { grep "^rrdtool update $1" out.zolt | tail -1 | cut -d' ' -f4 | awk -F: '{
    printf "%s:", $1; for (i = 2; i <= NF; i++) printf " %.10e", $i; printf "\n" }'; }
check "rrdtool accepts every line" "status 0
$(last mem.rrd)
$(last vm.rrd)" "$(awk 'NR <= 1 { print; next } { printf "%s", $1; for (i = 2; i <= NF; i++) printf " %.10e", $i; printf "\n" }' rrd.out)"

# Linux 2.6.13 lists exactly the 37 keys first, in this order: the same
# values as a reading by position would give.
rm -rf old out.zolt
for n in 0 1 2; do
    r=$([ "$n" = 2 ] && echo 2 || echo 1)
    step_file "old/$n" proc/stat "modern/stat.$r"
    step_file "old/$n" proc/meminfo old-kernels/meminfo-2.6.13
    step_file "old/$n" proc/vmstat "modern/vmstat-2.6.13.$r"
done
ZOLT_TEST_STEPS=$WORK/old "$ZOLT_SEAM" -F out.zolt -c 2 -s 10 >/dev/null 2>&1
check "2.6.13: VM lines" "$vm_header
VM,T0001$(vm_values , "$m/vmstat-2.6.13.1" "$m/vmstat-2.6.13.1")
VM,T0002,786397,44233,0,640,6406,53027,20,2575380,0,0,643984,42,805,590,1,0,1152,642538,0,22995,0,562,0,643059,1379,0,22325,117,0,641150,1388,0,750288,3861,0,0,0" \
    "$(grep '^VM,' out.zolt)"
positional=$(head -37 "$m/vmstat-2.6.13.2" | cut -d' ' -f1 | tr '\n' ' ')
check "2.6.13: the first 37 lines are the keys" "$(echo $vm_levels pgpgin pgpgout pswpin pswpout pgalloc_high pgalloc_normal pgalloc_dma pgfree pgactivate pgdeactivate pgfault pgmajfault pgrefill_high pgrefill_normal pgrefill_dma pgsteal_high pgsteal_normal pgsteal_dma pgscan_kswapd_high pgscan_kswapd_normal pgscan_kswapd_dma pgscan_direct_high pgscan_direct_normal pgscan_direct_dma pginodesteal slabs_scanned kswapd_steal kswapd_inodesteal pageoutrun allocstall pgrotated) " \
    "$positional"
check "2.6.13: MEM with high and low memory" "MEM,T0002,7933.8,0.0,7933.8,15264.8,23.0,0.0,23.0,15264.8,-0.0,18.8,25.1,-1.0,7642.5,0.0,7651.9" \
    "$(grep '^MEM,T0002' out.zolt)"

# The PowerPC partition: 100 huge pages of 16 MB, 25 free, then 10 free.
# It has no /proc/vmstat at first: the section stops for good, even when the
# file turns up later.
rm -rf power out.zolt
lpar_roots power
step_file power/0 proc/meminfo power-lpar/meminfo.1
step_file power/1 proc/meminfo power-lpar/meminfo.1
step_file power/2 proc/meminfo power-lpar/meminfo.2
step_file power/2 proc/vmstat modern/vmstat.2
ZOLT_TEST_STEPS=$WORK/power "$ZOLT_SEAM" -F out.zolt -c 3 -s 5 >/dev/null 2>err.txt
check "power: exit status" 0 $?
check "power: nothing on standard error" "" "$(cat err.txt)"
p=$ZOLT_FIXTURES/power-lpar
check "power: MEM lines" "$(mem_line T0001 "$p/meminfo.1")
$(mem_line T0002 "$p/meminfo.2")
$(mem_line T0003 "$p/meminfo.2")" "$(grep '^MEM,T' out.zolt)"
check "power: HUGEPAGES lines" "HUGEPAGES,Huge Page Use alpha,HugeTotal,HugeFree,HugeSizeMB
HUGEPAGES,T0001,100,25,16.0
HUGEPAGES,T0002,100,10,16.0
HUGEPAGES,T0003,100,10,16.0" "$(grep '^HUGEPAGES' out.zolt)"
check "power: HUGEPAGES after MEM, its header once" \
    "ZZZZ MEM HUGEPAGES HUGEPAGES ZZZZ MEM HUGEPAGES ZZZZ MEM HUGEPAGES" \
    "$(sed -n '/^ZZZZ/,$p' out.zolt | cut -d, -f1 | grep -E '^(ZZZZ|MEM|VM|HUGEPAGES)$' | tr '\n' ' ' | sed 's/ $//')"
check "power: no VM lines" 0 "$(grep -c '^VM' out.zolt)"
rm -f out.zolt
ZOLT_TEST_STEPS=$WORK/power "$ZOLT_SEAM" -R -F out.zolt -c 2 -s 5 >/dev/null 2>&1
check "power: HUGEPAGES lines with -R" "HUGEPAGES,Huge Page Use alpha,HugeTotal,HugeFree,HugeSizeMB
HUGEPAGES,1204725901,100,25,16.0
HUGEPAGES,1204725906,100,10,16.0" "$(grep '^HUGEPAGES' out.zolt)"

# The panels, in a 100x14 terminal, as the second pass left them.
rule() { printf 'q%.0s' $(seq "$1"); }
rows() { for r in "$@"; do printf 'x%-98sx\n' "$r"; done; }
screen() { # FIRST LAST KEYS ROOTS SECONDS [PASSES]
    screen_of "$1" "$2" ZOLT="$3" ZOLT_TEST_STEPS="$WORK/$4" ZOLT_TEST_CLOCK=1204725900 \
        ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s "$5" -c "${6:-2}"
}
if command -v tmux >/dev/null; then
    check "memory panel" "x Memory Stats $(rule 84)x
$(rows "                RAM     High      Low     Swap" \
        " Total MB      4050.8     -0.0     -0.0   2047.9" \
        " Free  MB       847.9     -0.0     -0.0   2021.9" \
        " Free Percent    20.9%   100.0%   100.0%    98.7%" \
        "             MB                  MB                  MB" \
        "                      Cached=  1073.1     Active=   987.2" \
        " Buffers=   100.1 Swapcached=     1.9  Inactive =   465.0" \
        " Dirty  =     2.9 Writeback =     0.1  Mapped   =    60.6" \
        " Slab   =   176.1 Commit_AS =   893.0 PageTables=     9.7")" "$(screen 2 11 m power 5)"
    check "large page panel" "x Large (Huge) Page Stats $(rule 73)x
$(rows " Total Pages=    100   100.0%   Huge Page Size =16384 KB" \
        " Used  Pages=     90    90.0%   Used Pages Peak=90" \
        " Free  Pages=     10    10.0%")
x$(rule 98)x" "$(screen 2 6 L power 5)"
    check "virtual memory panel" "x Virtual-Memory $(rule 82)x
$(rows "nr_dirty    =    59989 pgpgin      =     360                High Normal    DMA" \
        "nr_writeback=        0 pgpgout     =  713296  alloc           -1  35269      0" \
        "nr_unstable =        0 pgpswpin    =       0  refill          -1     -1     -1" \
        "nr_table_pgs=    60936 pgpswpout   =       0  steal           -1     -1     -1" \
        "nr_mapped   =     6260 pgfree      =   42058  scan_kswapd     -1     -1     -1" \
        "nr_slab     =       -1 pgactivate  =      24  scan_direct     -1     -1     -1" \
        "                       pgdeactivate=       0" \
        "allocstall  =       -1 pgfault     =   76938  kswapd_steal     =     -1" \
        "pageoutrun  =        0 pgmajfault  =       5  kswapd_inodesteal=      0" \
        "slabs_scanned=       0 pgrotated   =       0  pginodesteal     =      0")" \
        "$(screen 2 12 V modern 2)"
    # No /proc/vmstat in the first pass: the two lines of that case. The
    # file turns up in the second: its first reading waits for the next.
    check "virtual memory panel without the file" "x Virtual-Memory $(rule 82)x
$(rows "" "  Virtual Memory stats not supported with this kernel" \
        "  /proc/vmstat only seems to appear in 2.6 onwards")" "$(screen 2 5 V power 5 1)"
    check "virtual memory panel when the file comes late" "x Virtual-Memory $(rule 82)x
$(rows "" "  Please wait - collecting data" "")" "$(screen 2 5 V power 5)"
else
    fail "tmux is needed for the screen checks"
fi

finish
