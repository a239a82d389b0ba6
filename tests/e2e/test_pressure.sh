#!/usr/bin/env bash
# The pressure section on machines made of fixture files and the seam's
# clock: the PSI lines of stepped readings, the kernels without some of the
# files or lines, the rrdtool form through the real rrdtool, and the panel.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1 USER=tester

# pressure_roots DIR FILES...: the partition machine's roots 0..3, pass n
# (1 to 3) with reading n of each pressure file named.
pressure_roots() {
    local dir=$1 n f
    shift
    lpar_roots "$dir"
    cp -r "$dir/2" "$dir/3"
    for n in 1 2 3; do
        for f in "$@"; do step_file "$dir/$n" "proc/pressure/$f" "pressure/$f.$n"; done
    done
}

psi_header='PSI,Pressure Stall Information alpha,cpu_some_avg10,cpu_some_avg60,cpu_some_avg300,cpu_some_us_per_s,cpu_full_avg10,cpu_full_avg60,cpu_full_avg300,cpu_full_us_per_s,memory_some_avg10,memory_some_avg60,memory_some_avg300,memory_some_us_per_s,memory_full_avg10,memory_full_avg60,memory_full_avg300,memory_full_us_per_s,io_some_avg10,io_some_avg60,io_some_avg300,io_some_us_per_s,io_full_avg10,io_full_avg60,io_full_avg300,io_full_us_per_s,irq_full_avg10,irq_full_avg60,irq_full_avg300,irq_full_us_per_s'

# --- every file: the first reading has no interval; then the growth of each
# total over the seam's 10 s; at pass 3 the io totals went back.
pressure_roots all cpu memory io irq
ZOLT_TEST_STEPS=$WORK/all "$ZOLT_SEAM" -F all.zolt -c 3 -s 10 >/dev/null 2>err.txt
check "all: status" 0 $?
check "all: lines" "$psi_header
PSI,T0001,2.04,1.51,0.87,,0.00,0.00,0.00,,0.31,0.12,0.05,,0.18,0.07,0.02,,5.72,3.96,2.40,,4.90,3.41,2.05,,0.00,0.00,0.00,
PSI,T0002,18.46,5.33,1.71,250000.0,0.00,0.00,0.00,0.0,0.22,0.14,0.06,1230.0,0.13,0.08,0.03,800.0,7.03,4.41,2.56,75000.0,6.12,3.83,2.19,65000.0,0.01,0.00,0.00,50.0
PSI,T0003,12.80,6.19,2.02,100000.0,0.00,0.00,0.00,0.0,0.18,0.13,0.06,0.0,0.10,0.08,0.03,0.0,0.00,0.00,0.00,,0.00,0.00,0.00,,0.00,0.00,0.00,0.0" \
    "$(grep -E '^(PSI|ERROR),' all.zolt)"
check "all: after PROC in each snapshot" "ZZZZ PROC PSI ZZZZ PROC PSI ZZZZ PROC PSI" \
    "$(grep -E '^(ZZZZ|PROC|PSI),T' all.zolt | cut -d, -f1 | xargs)"
check "all: nothing on standard error" "" "$(cat err.txt)"
check_snapshots "all: every line of its snapshot" all.zolt

# --- a kernel before 5.13 (no full line for cpu) without irq pressure, and
# one without /proc/pressure: each absence said once, no figure made up.
pressure_roots old memory io
for n in 1 2 3; do step_file "old/$n" proc/pressure/cpu pressure/cpu-5.10; done
ZOLT_TEST_STEPS=$WORK/old "$ZOLT_SEAM" -F old.zolt -c 2 -s 10 >/dev/null 2>&1
check "before 5.13: lines" "ERROR,T0001, no full line in /proc/pressure/cpu
ERROR,T0001, no pressure stall information for irq: /proc/pressure/irq is absent
$psi_header
PSI,T0001,1.17,0.93,0.61,,,,,,0.31,0.12,0.05,,0.18,0.07,0.02,,5.72,3.96,2.40,,4.90,3.41,2.05,,,,,
PSI,T0002,1.17,0.93,0.61,0.0,,,,,0.22,0.14,0.06,1230.0,0.13,0.08,0.03,800.0,7.03,4.41,2.56,75000.0,6.12,3.83,2.19,65000.0,,,," \
    "$(grep -E '^(PSI|ERROR),' old.zolt)"
check_snapshots "before 5.13: every line of its snapshot" old.zolt

lpar_roots none
ZOLT_TEST_STEPS=$WORK/none "$ZOLT_SEAM" -F none.zolt -c 3 -s 10 >/dev/null 2>&1
check "no pressure files: one note, no line" \
    "ERROR,T0001, no pressure stall information: /proc/pressure is absent" \
    "$(grep -E '^(PSI|ERROR)' none.zolt)"

# --- rrdtool: one update a snapshot with U for the rates not yet known, and
# the real rrdtool takes them into a database of the 28 sources.
ZOLT_TEST_STEPS=$WORK/all "$ZOLT_SEAM" -R -F all.rrd.zolt -c 3 -s 10 >/dev/null 2>&1
check "rrd: the first update" \
    "rrdtool update psi.rrd 1204725901:2.04:1.51:0.87:U:0.00:0.00:0.00:U:0.31:0.12:0.05:U:0.18:0.07:0.02:U:5.72:3.96:2.40:U:4.90:3.41:2.05:U:0.00:0.00:0.00:U" \
    "$(grep -m1 '^rrdtool update psi.rrd' all.rrd.zolt)"
if command -v rrdtool >/dev/null; then
    sources=$(for i in $(seq 28); do printf 'DS:s%d:GAUGE:20:U:U ' "$i"; done)
    # shellcheck disable=SC2086 # one word a source
    rrdtool create psi.rrd --start 1204725800 --step 10 $sources RRA:LAST:0.5:1:10
    grep '^rrdtool update psi.rrd' all.rrd.zolt | sh 2>rrd.err
    check "rrd: rrdtool takes every line" "0 " "$? $(cat rrd.err)"
    check "rrd: the last values" "1204725921: 12.80 100000.0 0.00 0.0" \
        "$(rrdtool lastupdate psi.rrd | tail -1 | awk '{ print $1, $2, $5, $6, $9 }')"
else
    fail "rrdtool is needed for the rrdtool checks"
fi

# --- the panel, after 5 s between the first and second readings.
row() { printf 'x%-98sx\n' "$1"; }
rule() { printf 'x %s ' "$1"; printf 'q%.0s' $(seq $((96 - ${#1}))); printf 'x\n'; }
seam_screen() { # ROOT KEYS PASSES FIRST LAST
    screen_of "$4" "$5" ZOLT="$2" ZOLT_TEST_STEPS="$WORK/$1" ZOLT_TEST_CLOCK=1204725900 \
        ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 5 -c "$3"
}
if command -v tmux >/dev/null; then
    check "panel" "$(rule 'Pressure Stall Information'
        row 'Resource  Some:avg10  avg60 avg300 interval  Full:avg10  avg60 avg300 interval'
        row 'cpu            18.46   5.33   1.71   50.00%        0.00   0.00   0.00    0.00%'
        row 'memory          0.22   0.14   0.06    0.25%        0.13   0.08   0.03    0.16%'
        row 'io              7.03   4.41   2.56   15.00%        6.12   3.83   2.19   13.00%'
        row 'irq                                                0.01   0.00   0.00    0.01%'
        row 'avg: % of the last 10, 60, 300 s; interval: % of the last interval stalled')" \
        "$(seam_screen all P 2 2 8)"
    check "panel without pressure files" "$(rule 'Pressure Stall Information'
        row '  No pressure stall information: /proc/pressure is absent'
        row '  (kernels before 4.20 have none, nor a kernel booted with psi=0)')" \
        "$(seam_screen none P 1 2 4)"
    check "panel off again" "" "$(seam_screen all PP 1 1 14 | grep 'Pressure')"
else
    fail "tmux is needed for the screen checks"
fi

finish
