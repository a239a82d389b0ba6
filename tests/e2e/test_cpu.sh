#!/usr/bin/env bash
# CPU lines of whole recordings on fixture machines, checked against shares
# worked out here from the same /proc/stat readings, and the rrdtool lines
# run through the real rrdtool.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# expect_pass TAG PREV_FOR_CPUS PREV_FOR_TOTAL CURRENT: the CPUnn lines, then
# CPU_ALL, as the recording should hold them for that pass.
expect_pass() {
    awk -v tag="$1" '
    function shares(c, p,   u, s, w, i, t, a, b, x, d) {
        split(c, cv, " "); split(p, pv, " ")
        u = cv[2] + cv[3] - pv[2] - pv[3]; s = cv[4] - pv[4]
        i = cv[5] - pv[5]; w = cv[6] - pv[6]
        t = u + s + w + i
        a = b = x = d = 0
        if (t != 0) { a = u / t * 100; b = s / t * 100; x = w / t * 100; d = i / t * 100 }
        if (a < 0 || b < 0 || x < 0 || d < 0 || d > 100) a = b = x = d = 0
        return sprintf("%.1f,%.1f,%.1f,%.1f", a, b, x, d)
    }
    FNR == 1 { f++ }
    f == 1 { cpuprev[FNR] = $0; next }
    f == 2 { if (FNR == 1) totalprev = $0; next }
    { cur[FNR] = $0; if (FNR > 1 && $1 ~ /^cpu[0-9]/) n = FNR - 1 }
    END {
        for (k = 1; k <= n; k++) printf "CPU%02d,%s,%s\n", k, tag, shares(cur[k + 1], cpuprev[k + 1])
        printf "CPU_ALL,%s,%s,,%d\n", tag, shares(cur[1], totalprev), n
    }' "$2" "$3" "$4"
}

# The lines that follow a pass's time lines, up to the first of another section.
pass_lines() {
    awk -v z="ZZZZ,$2," 'index($0, z) == 1 { f = 1; next }
        f && /^ZZZT,/ { next }
        f && /^(CPU[0-9]|CPU_ALL,)/ { print; next } f { exit }' "$1"
}

headers() {
    for i in $(seq 1 "$1"); do printf 'CPU%02d,CPU %d alpha,User%%,Sys%%,Wait%%,Idle%%\n' "$i" "$i"; done
    echo "CPU_ALL,CPU Total alpha,User%,Sys%,Wait%,Idle%,Busy,CPUs"
}

# Start-up and pass 1 read the first reading, pass 2 the second: pass 1 has
# no tick behind it, for each CPU as for the total (zeros: its interval starts
# at the start-up reading, not at boot); pass 2 one interval for all.
for machine in modern:15 big-smp:256 power-lpar:8; do
    name=${machine%:*} n=${machine#*:}
    rm -rf steps out.zolt && mkdir steps
    step_file steps/0 proc/stat "$name/stat.1"
    step_file steps/1 proc/stat "$name/stat.1"
    step_file steps/2 proc/stat "$name/stat.2"
    ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -c 2 -s 60 >/dev/null 2>&1
    check "$name: exit status" 0 $?
    check "$name: header lines" "$(headers "$n")" "$(sed '/^BBBP/q' out.zolt | grep -E '^CPU[0-9_]')"
    check "$name: pass 1" "$(expect_pass T0001 steps/0/proc/stat steps/0/proc/stat steps/1/proc/stat)" \
        "$(pass_lines out.zolt T0001)"
    check "$name: pass 2" "$(expect_pass T0002 steps/1/proc/stat steps/1/proc/stat steps/2/proc/stat)" \
        "$(pass_lines out.zolt T0002)"
    check "$name: CPU lines in all" $(((n + 1) * 2 + n + 1)) "$(grep -cE '^CPU([0-9]+|_ALL),' out.zolt)"
done

# The modern machine over its real 2-second interval in pass 1.
rm -rf steps out.zolt
step_file steps/0 proc/stat modern/stat.1
step_file steps/1 proc/stat modern/stat.2
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -c 1 -s 2 >/dev/null 2>&1
expected=$(expect_pass T0001 steps/0/proc/stat steps/0/proc/stat steps/1/proc/stat)
check "modern: one interval" "$expected" "$(pass_lines out.zolt T0001)"
check "modern: the total of the interval" "CPU_ALL,T0001,15.6,11.2,6.3,66.9,,15" "$(tail -1 <<<"$expected")"

# rrdtool: the same shares as update commands for cpu00.rrd ... and cpu.rrd,
# accepted by the real rrdtool.
rm -rf steps out.zolt rrd && mkdir rrd
step_file steps/0 proc/stat power-lpar/stat.1
step_file steps/1 proc/stat power-lpar/stat.2
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -R -F out.zolt -c 2 -s 60 >/dev/null 2>&1
want=$(expect_pass T0001 steps/0/proc/stat steps/0/proc/stat steps/1/proc/stat |
    awk -F, -v t=1204725901 '{ sub(/^CPU/, "", $1)
        f = $1 == "_ALL" ? "cpu.rrd" : sprintf("cpu%02d.rrd", $1 - 1)
        printf "rrdtool update %s %d:%s:%s:%s:%s\n", f, t, $3, $4, $5, $6 }')
got=$(grep '^rrdtool update cpu' out.zolt)
check "rrdtool lines of pass 1" "$want" "$(head -9 <<<"$got")"
check "rrdtool lines in all" 18 "$(grep -c . <<<"$got")"
check "no AAA or ZZZZ lines" 0 "$(grep -cE '^(AAA|ZZZZ)' out.zolt)"
check "header lines still written" "$(headers 8)" "$(grep -E '^CPU[0-9_]' out.zolt)"
(
    cd rrd
    for f in cpu.rrd $(seq -f 'cpu%02g.rrd' 0 7); do
        rrdtool create "$f" --start 1204725800 --step 60 DS:user:GAUGE:120:0:100 \
            DS:sys:GAUGE:120:0:100 DS:wait:GAUGE:120:0:100 DS:idle:GAUGE:120:0:100 \
            RRA:AVERAGE:0.5:1:10
    done
    grep '^rrdtool update cpu' ../out.zolt | sh 2>errors
    echo "status $?"
    cat errors
    rrdtool lastupdate cpu.rrd | tail -1
) >rrd.out 2>&1
# Pass 2 reads the second reading again: no tick, zeros.
last=$(grep '^rrdtool update cpu.rrd' out.zolt | tail -1 | cut -d' ' -f4 | sed 's/:/: /; s/:\([^ ]\)/ \1/g')
check "rrdtool accepts every line" "status 0
$last" "$(sed 's/  */ /g' rrd.out)"

# Raw tick mode: the ticks of each CPU and of the total over the interval
# from the start-up reading; user without nice, nice on its own.
rm -rf steps out.zolt
step_file steps/0 proc/stat power-lpar/stat.1
step_file steps/1 proc/stat power-lpar/stat.2
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -Z -F out.zolt -c 1 -s 5 >/dev/null 2>&1
want=$(awk '
    function ticks(c, p) {
        split(c, cv, " "); split(p, pv, " ")
        return sprintf("%d,%d,%d,%d,%d,%d,%d,%d", cv[2] - pv[2], cv[4] - pv[4], cv[6] - pv[6],
            cv[5] - pv[5], cv[3] - pv[3], cv[7] - pv[7], cv[8] - pv[8], cv[9] - pv[9])
    }
    FNR == 1 { f++ }
    f == 1 { cpuprev[FNR] = $0; next }
    f == 2 { if (FNR == 1) totalprev = $0; next }
    { cur[FNR] = $0; if (FNR > 1 && $1 ~ /^cpu[0-9]/) n = FNR - 1 }
    END {
        print "CPUTICKS_ALL,AAA,user,sys,wait,idle,nice,irq,softirq,steal"
        print "CPUTICKS01,AAA,user,sys,wait,idle,nice,irq,softirq,steal"
        for (k = 1; k <= n; k++) printf "CPUTICKS%02d,T0001,%s\n", k, ticks(cur[k + 1], cpuprev[k + 1])
        printf "CPUTICKS_ALL,T0001,%s\n", ticks(cur[1], totalprev)
    }' steps/0/proc/stat steps/0/proc/stat steps/1/proc/stat)
check "raw tick lines" "$want" "$(awk '/^ZZZZ,T0001,/ { f = 1; next } f && /^ZZZT,/ { next } f && /^CPU/ { print; next } f { exit }' out.zolt)"
check "raw total over the interval" "CPUTICKS_ALL,T0001,904,65,5,2956,0,1,5,64" "$(tail -1 <<<"$want")"

finish
