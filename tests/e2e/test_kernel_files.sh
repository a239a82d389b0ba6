#!/usr/bin/env bash
# Kernel files that exist but cannot be read: each is said once, as an ERROR
# line among the lines of the snapshot that first met it, and the run goes on;
# a file that is only absent stays quiet.
. "$(dirname "$0")/lib.sh"
seam_env
export USER=tester

steps=$WORK/steps
for n in 0 1 2 3 4; do
    r=$(( n % 2 + 1 ))
    d=$steps/$n
    step_file "$d" proc/stat "modern/stat.$r"
    step_file "$d" proc/uptime "modern/uptime.$r"
    step_file "$d" proc/loadavg "modern/loadavg.$r"
    step_file "$d" proc/meminfo "modern/meminfo.$r"
    step_file "$d" proc/vmstat "modern/vmstat.$r"
    step_file "$d" proc/diskstats "disk-steps/diskstats.$((n < 3 ? n : 3))"
    step_file "$d" proc/net/dev "network/net_dev.$((n < 3 ? n + 1 : 3))"
done
# Passes 2 and 3 find directories where three of the files were (a read of
# them fails); pass 4 finds the files again.
for n in 2 3; do
    for f in vmstat diskstats net/dev; do
        rm "$steps/$n/proc/$f" && mkdir "$steps/$n/proc/$f"
    done
done
mkdir bin && cp "$ZOLT_SEAM" bin/zolt
ZOLT_TEST_STEPS=$steps ZOLTDEBUG=1 timeout 60 ./bin/zolt -F run.zolt -c 5 -s 5 >out 2>err
check "unreadable files: status" 0 "$?"
check "unreadable files: said once each, in the pass that met them" \
"ERROR,T0002, cannot read /proc/vmstat: Is a directory
ERROR,T0002, cannot read /proc/net/dev: Is a directory
ERROR,T0002, cannot read /proc/diskstats: Is a directory" "$(grep '^ERROR,.*cannot' run.zolt)"
check "unreadable files: snapshots" 5 "$(grep -c '^ZZZZ' run.zolt)"
check "unreadable files: the last pass reads them again" "NET,T0005,0.0,0.0,0.0,0.0" \
    "$(grep "^NET,T0005," run.zolt | cut -d, -f1-6)"
# No partition file on this machine: no news of it.
check "absent partition file: quiet" "" "$(grep -v '^BBBP' run.zolt | grep -i lparcfg)"

# The same in an rrdtool recording: a comment.
ZOLT_TEST_STEPS=$steps ZOLTDEBUG=1 timeout 60 ./bin/zolt -R -F run.rrd -c 3 -s 5 >out 2>err
check "unreadable files, rrdtool: comments" \
"# cannot read /proc/vmstat: Is a directory
# cannot read /proc/net/dev: Is a directory
# cannot read /proc/diskstats: Is a directory" "$(grep '^# cannot' run.rrd)"
finish
