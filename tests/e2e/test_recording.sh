#!/usr/bin/env bash
# The recording file on a machine made of fixture files and a clock the test
# drives: its name, the AAA block, the order of the header lines, the BBBP
# capture, the time lines, the rrdtool form, the child commands and the
# failure to open the file.
. "$(dirname "$0")/lib.sh"
seam_env
export ZOLTDEBUG=1 USER=tester

# A data root whose path needs quoting in a shell command line.
root="$WORK/it's a \$root"
step_file "$root/0" /proc/stat power-lpar/stat.1
step_file "$root/0" /proc/cpuinfo power-lpar/cpuinfo
step_file "$root/0" /proc/version power-lpar/version
step_file "$root/0" /proc/ppc64/lparcfg power-lpar/lparcfg.1
step_file "$root/0" /proc/net/dev modern/net_dev.1
export ZOLT_TEST_STEPS="$root"

# The last byte of a file is a newline: no partial line was left behind.
ends_whole() { [ "$(tail -c1 "$1" | od -An -c | tr -d ' ')" = '\n' ]; }

# --- the AAA block, exactly
"$ZOLT_SEAM" -F out.zolt -c 3 -s 60 >stdout 2>stderr
check "status" 0 $?
check "nothing on stdout" "" "$(cat stdout)"
check "AAA block" "AAA,progname,zolt_seam
AAA,command,$ZOLT_SEAM -F out.zolt -c 3 -s 60 
AAA,version,12a
AAA,disks_per_line,150
AAA,max_disks,256,set by -d option
AAA,disks,0,
AAA,host,alpha
AAA,user,tester
AAA,OS,Linux,2.6.39,#1 SMP,ppc64
AAA,runname,alpha
AAA,time,14:05.00
AAA,date,05-MAR-2008
AAA,interval,60
AAA,snapshots,3
AAA,cpus,8,8
AAA,proc_stat_variables,8
AAA,note0, Warning - use the UNIX sort command to order this file before loading into a spreadsheet
AAA,note1, The First Column is simply to get the output sorted in the right order
AAA,note2, The T0001-T9999 column is a snapshot number. To work out the actual time; see the ZZZ section at the end" \
    "$(grep '^AAA' out.zolt)"
check "AAA lines come first" 19 "$(grep -n -m1 -v '^AAA,' out.zolt | cut -d: -f1 | xargs expr -1 +)"
check "time lines" "ZZZZ,T0001,14:05:01,05-MAR-2008
ZZZZ,T0002,14:06:01,05-MAR-2008
ZZZZ,T0003,14:07:01,05-MAR-2008" "$(grep '^ZZZZ' out.zolt)"
ends_whole out.zolt || fail "out.zolt ends with a partial line"

# --- the fixed header lines: between the AAA and BBBP lines only the fixed
# sections' tags, in their order (per-CPU lines first, in CPU order).
order=$(awk -F, '
    BEGIN { n = split("CPU_ALL MEM PROC NET NETPACKET DISKBUSY DISKREAD DISKWRITE DISKXFER DISKBSIZE JFSFILE LPAR TOP", t, " ")
            for (i = 1; i <= n; i++) rank[t[i]] = i + 1 }
    /^AAA,/ { next }
    /^BBBP,/ { exit }
    { tag = $1
      if (tag ~ /^CPU[0-9][0-9]+$/) k = 1 + substr(tag, 4) / 10000
      else if (tag in rank) k = rank[tag]
      else { print "unexpected header line: " $0; next }
      if (k < last) print "out of order: " tag
      last = k }' out.zolt)
check "header order" "" "$order"

# --- the BBBP lines: numbered from 000 without a gap; the seventeen names in
# order; the files come from the data root, their first characters replaced.
check "BBBP numbers" "" "$(grep '^BBBP,' out.zolt | awk -F, '$2 != sprintf("%03d", NR - 1) { print; exit }')"
check "BBBP before the first time line" "" \
    "$(awk '/^ZZZZ/ { z = 1 } z && /^BBBP/ { print; exit }' out.zolt)"
check "capture names" "/etc/release
lsb_release
fdisk-l
/proc/cpuinfo
/proc/meminfo
/proc/stat
/proc/version
/proc/net/dev
/proc/diskinfo
/proc/diskstat
/proc/partitions
/proc/1/stat
/proc/1/statm
/proc/ppc64/lparcfg
/proc/net/rpc/nfs
/proc/net/rpc/nfsd
ifconfig" "$(grep '^BBBP,' out.zolt | cut -d, -f3- | grep -v ',"')"
# What a capture of FILE under NAME looks like, numbers left out.
expect_capture() {
    echo "$1"
    sed -e 's/^+/p/' -e 's/^\*/m/' -e 's/^-/n/' -e 's#^/#d#' -e 's/^=/e/' "$2" |
        awk -v n="$1" '{ printf "%s,\"%s\"\n", n, $0 }'
}
# The lines of one capture, numbers left out.
got_capture() {
    grep '^BBBP,' "$2" | cut -d, -f3- | awk -v n="$1" '$0 == n || index($0, n ",\"") == 1'
}
for f in cpuinfo stat version ppc64/lparcfg; do
    check "capture /proc/$f" "$(expect_capture "/proc/$f" "$root/0/proc/$f")" \
        "$(got_capture "/proc/$f" out.zolt)"
done
check "capture of a missing file" "/proc/meminfo" "$(got_capture /proc/meminfo out.zolt)"

# Leading signs, commas, quotes; a release file of the root.
mkdir -p "$root/0/etc"
printf '%s\n' '+plus' '*star' '-- dashes --' '/dev/sda1 on /' '=equals=' 'a,"b",c' '' ' -kept' \
    >"$root/0/proc/diskinfo"
printf 'NAME="Fixture Linux"\n' >"$root/0/etc/fixture-release"
"$ZOLT_SEAM" -F signs.zolt -c 1 -s 0 >/dev/null 2>&1
check "capture substitutions" '/proc/diskinfo
/proc/diskinfo,"pplus"
/proc/diskinfo,"mstar"
/proc/diskinfo,"n- dashes --"
/proc/diskinfo,"ddev/sda1 on /"
/proc/diskinfo,"eequals="
/proc/diskinfo,"a,"b",c"
/proc/diskinfo,""
/proc/diskinfo," -kept"' "$(got_capture /proc/diskinfo signs.zolt)"
check "release capture" '/etc/release
/etc/release,"NAME="Fixture Linux""' "$(got_capture /etc/release signs.zolt)"
check "first configuration line" "BBBP,000,/etc/release" "$(grep -m1 '^BBBP' signs.zolt)"
rm -rf "$root/0/etc" "$root/0/proc/diskinfo"

# --- USER unset gives an empty value; -r names the run.
(unset USER; "$ZOLT_SEAM" -F nouser.zolt -r nightly -c 1 -s 0 >/dev/null 2>&1)
check "user unset" "AAA,user," "$(grep '^AAA,user' nouser.zolt)"
check "run name" "AAA,runname,nightly" "$(grep '^AAA,runname' nouser.zolt)"

# --- the file name of -f at 14:05 on 5 March 2008. (A name that exists is
# refused: test_record_file.)
rm -f ./*_080305_1405.zolt
"$ZOLT_SEAM" -f -c 1 -s 0 >/dev/null 2>&1
check "-f file name" "alpha_080305_1405.zolt" "$(ls ./*_080305_1405.zolt | xargs -n1 basename)"

# --- snapshot tags past T9999
"$ZOLT_SEAM" -F many.zolt -c 10001 -s 1 >/dev/null 2>&1
check "tags past T9999" "ZZZZ,T9999,16:51:39,05-MAR-2008
ZZZZ,T10000,16:51:40,05-MAR-2008
ZZZZ,T10001,16:51:41,05-MAR-2008" "$(grep '^ZZZZ' many.zolt | tail -3)"

# --- -R: no AAA and no ZZZZ lines; BBBP lines still there.
"$ZOLT_SEAM" -R -F rrd.zolt -c 2 -s 60 >/dev/null 2>&1
check "-R status" 0 $?
check "-R has no AAA or ZZZZ" "" "$(grep -E '^(AAA|ZZZZ),' rrd.zolt)"
check "-R configuration" "BBBP,000,/etc/release" "$(grep -m1 '^BBBP' rrd.zolt)"
check "-R data lines are rrdtool updates at epoch seconds" \
    "# no pressure stall information: /proc/pressure is absent" \
    "$(grep -vE '^(BBBP,|[A-Z0-9_]+,)' rrd.zolt | grep -vE '^rrdtool update [^ ]+\.rrd 120472(59|60)[0-9]{2}(:[^:]+)+$')"

# --- child commands: the start command gets T0001, or the time with
# ZOLT_TIMESTAMP=1; the snapshot command runs every ZOLT_ONE_IN-th pass; the
# end command gets the last pass.
cat >child <<'SH'
#!/bin/sh
echo "$(basename "$0") $#:$1" >>"$(dirname "$0")/children.log"
SH
chmod +x child
for kind in start snap end; do ln -sf child "$kind"; done
# Wait until the log has N lines (children run on their own).
wait_log() {
    for _ in $(seq 100); do
        [ "$(cat children.log 2>/dev/null | wc -l)" -ge "$1" ] && return
        sleep 0.1
    done
}
rm -f children.log
ZOLT_START=$WORK/start ZOLT_SNAP=$WORK/snap ZOLT_END=$WORK/end ZOLT_ONE_IN=3 ZOLT_TEST_NAP_MS=100 \
    "$ZOLT_SEAM" -F kids.zolt -c 10 -s 60 >/dev/null 2>&1
check "child commands status" 0 $?
wait_log 5
check "child commands" "start 1:T0001
snap 1:T0003
snap 1:T0006
snap 1:T0009
end 1:T0010" "$(sort -t: -k2 children.log)"
# The seam's data root has no pressure files: that is said once, and nothing else.
check "no ERROR lines but the absent pressure files" "ERROR,T0001, no pressure stall information: /proc/pressure is absent" "$(grep '^ERROR' kids.zolt)"
rm -f children.log
ZOLT_START=$WORK/start ZOLT_END=$WORK/end ZOLT_TIMESTAMP=1 ZOLT_TEST_NAP_MS=100 \
    "$ZOLT_SEAM" -F stamps.zolt -c 2 -s 60 >/dev/null 2>&1
wait_log 2
check "time-stamp arguments" "end 1:14:06:01,05,03,2008
start 1:14:05:00,05,03,2008" "$(sort children.log)"

# A snapshot command still running when the next one is due: the ERROR line
# with that snapshot's number, and the run goes on.
cat >hang <<'SH'
#!/bin/sh
exec sleep 3
SH
chmod +x hang
ZOLT_SNAP=$WORK/hang ZOLT_TEST_NAP_MS=100 "$ZOLT_SEAM" -F hang.zolt -c 3 -s 60 >/dev/null 2>&1
check "overdue snapshot command" 'ERROR,T0001, no pressure stall information: /proc/pressure is absent
ERROR,T0002, Starting snap command "'"$WORK"'/hang" failed as previous child still running - killing it now
ERROR,T0003, Starting snap command "'"$WORK"'/hang" failed as previous child still running - killing it now' \
    "$(grep '^ERROR' hang.zolt)"
check "ERROR line before its time line" "ZZZZ,T0001 ERROR,T0001 ERROR,T0002 ZZZZ,T0002 ERROR,T0003 ZZZZ,T0003" \
    "$(grep -E '^(ERROR|ZZZZ)' hang.zolt | cut -d, -f1,2 | xargs)"

# Commands that do not exist or are too long: the recording goes on.
long=$(printf 'x%.0s' $(seq 300))
ZOLT_SNAP=/nonexistent/cmd ZOLT_START="$long" "$ZOLT_SEAM" -F bad.zolt -c 2 -s 60 >/dev/null 2>err
check "bad commands status" 0 $?
check "bad commands passes" 2 "$(grep -c '^ZZZZ' bad.zolt)"
check "bad commands in the file" "" "$(grep -vE '^(AAA|BBBP|ZZZZ|[A-Z0-9_]+),' bad.zolt)"
grep -q '^ERROR zolt: ignoring ZOLT_START - too long$' err || fail "no message for a long ZOLT_START: $(cat err)"

# --- a file that cannot be opened: two messages, status 42, no recording.
"$ZOLT_SEAM" -F "$WORK/missing/x.zolt" -p -c 1 >stdout 2>stderr
check "unopenable status" 42 $?
check "unopenable stdout" "zolt: output filename=$WORK/missing/x.zolt" "$(cat stdout)"
check "unopenable stderr" "zolt: failed to open output file: No such file or directory" "$(cat stderr)"

finish
