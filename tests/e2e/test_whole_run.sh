#!/usr/bin/env bash
# A whole recording on a PowerPC partition made of fixture readings, over a
# clock the test drives, compared byte for byte with the expected file.
# Start-up reads the first readings, pass 1 the second (5 s of growth), and
# passes 2 and 3 the second again, so they cover intervals with no growth.
# The configuration capture runs lsb_release, fdisk and ifconfig on this
# machine: those lines are left out, and the others are compared without
# their running numbers.
. "$(dirname "$0")/lib.sh"
export ZOLT_TEST_UNAME='Linux|alpha|2.6.39-rc4|#1 SMP PREEMPT Mon Apr 25 13:58:04 EDT 2011|ppc64'
seam_env
export ZOLTDEBUG=1 USER=tester
expected="$ZOLT_SRC/tests/e2e/expected"

for n in 0 1; do
    r=$((n + 1))
    step_file "steps/$n" /proc/stat "power-lpar/stat.$r"
    step_file "steps/$n" /proc/ppc64/lparcfg "power-lpar/lparcfg.$r"
    step_file "steps/$n" /proc/cpuinfo power-lpar/cpuinfo
    step_file "steps/$n" /proc/version power-lpar/version
    step_file "steps/$n" /proc/uptime "modern/uptime.$r"
    step_file "steps/$n" /proc/loadavg "modern/loadavg.$r"
done
export ZOLT_TEST_STEPS=$WORK/steps

# The command line is part of the file: run the seam under a fixed name.
mkdir bin && cp "$ZOLT_SEAM" bin/zolt
(cd bin && ./zolt -F ../out.zolt -c 3 -s 5) >stdout 2>stderr
check "status" 0 $?
check "stdout" "" "$(cat stdout)"
check "stderr" "" "$(cat stderr)"

grep -v '^BBBP,' out.zolt >lines
check_file "recorded lines" "$expected/whole_run.zolt" lines
grep '^BBBP,' out.zolt | cut -d, -f3- | grep -vE '^(lsb_release|fdisk-l|ifconfig)(,|$)' >capture
check_file "captured files" "$expected/whole_run.bbbp" capture
finish
