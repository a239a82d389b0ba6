#!/usr/bin/env bash
# TOP lines of a whole recording on a machine made of process fixtures, read
# twice 60 seconds apart: exact figures, the busy threshold, the command
# filter, and a name that holds ") " to move the fields after it.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1

# steps/0 and steps/1: the fixtures as captured; steps/2: 60 s later.
for n in 0 1 2; do
    step_file "steps/$n" proc/stat "modern/stat.$([ "$n" = 2 ] && echo 2 || echo 1)"
    cp -r "$ZOLT_FIXTURES/procs/." "steps/$n/proc/"
done
# Adds to the minor faults and the user and kernel ticks of a process (stat
# fields 10, 14 and 15, counted after the last ") " that ends the name).
tick() { # pid minflt-add utime-add stime-add
    awk -v m="$2" -v u="$3" -v s="$4" '{
        i = 0; for (k = 1; k <= length($0); k++) if (substr($0, k, 2) == ") ") i = k
        head = substr($0, 1, i + 1); n = split(substr($0, i + 2), f, " ")
        f[8] += m; f[12] += u; f[13] += s
        line = head f[1]; for (k = 2; k <= n; k++) line = line " " f[k]; print line
    }' "steps/2/proc/$1/stat" >stat.new && mv stat.new "steps/2/proc/$1/stat"
}
tick 27989 0 600 0 # the busy loop: 10 % of a CPU
tick 27985 600 30 30 # the name "bad) R 9 (x": 1 %, 10 faults a second
tick 27984 0 6 0     # exactly the threshold: not written

ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -s 60 -c 2 -t >/dev/null 2>err.txt
check "exit status" 0 $?
check "TOP lines" "TOP,%CPU Utilisation
TOP,+PID,Time,%CPU,%Usr,%Sys,Size,ResSet,ResText,ResData,ShdLib,MinorFault,MajorFault,Command
TOP,0027989,T0002,10.0,10.0,0.0,2588,1792,76,0,1688,0,0,sh
TOP,0027985,T0002,1.0,0.5,0.5,2916,1784,20,0,1672,10,0,bad" "$(grep '^TOP,' out.zolt)"

# The command filter: the selected processes, busy or not, in order of ticks.
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/steps "$ZOLT_SEAM" -F out.zolt -s 60 -c 2 -t -C my:zp >/dev/null 2>&1
check "TOP lines of the selected commands" "TOP,0027984,T0002,0.1,0.1,0.0,2916,1888,20,0,1780,0,0,my
TOP,0027986,T0002,0.0,0.0,0.0,2916,1940,20,0,1832,0,0,zparent" "$(grep '^TOP,0' out.zolt)"

# A pid reused between the readings: 27989 ended and a later process (start
# time 90000, not 77564) took its pid and has used 12 ticks. It is a new
# process with no rate yet, not one whose ticks went down by 775.
rm -rf reuse && cp -r steps reuse
awk '{
    i = 0; for (k = 1; k <= length($0); k++) if (substr($0, k, 2) == ") ") i = k
    head = substr($0, 1, i + 1); n = split(substr($0, i + 2), f, " ")
    f[12] = 12; f[20] = 90000
    line = head f[1]; for (k = 2; k <= n; k++) line = line " " f[k]; print line
}' steps/2/proc/27989/stat >reuse/2/proc/27989/stat
rm -f out.zolt
ZOLT_TEST_STEPS=$PWD/reuse "$ZOLT_SEAM" -F out.zolt -s 60 -c 2 -t -C sh:bad >/dev/null 2>&1
check "a reused pid has no rate from the process before" \
    "TOP,0027985,T0002,1.0,0.5,0.5,2916,1784,20,0,1672,10,0,bad" "$(grep '^TOP,0' out.zolt)"

finish
