#!/usr/bin/env bash
# zolt-report as a program: a report of a recording zolt has just made on the
# partition fixture, the exports of the fixture recordings compared byte for
# byte (as written and after sort), the OpenMetrics text read by the Python
# Prometheus client, files cut short or holding lines of no known kind, and
# the command line's failures.
. "$(dirname "$0")/lib.sh"
: "${ZOLT_REPORT:?}"
recordings=$ZOLT_SRC/tests/fixtures/recordings
expected=$ZOLT_SRC/tests/report/expected

seam_env
lpar_roots roots lparcfg
ZOLTDEBUG=1 ZOLT_TEST_STEPS=$WORK/roots "$ZOLT_SEAM" -F live.zolt -c 3 -s 5 >/dev/null 2>&1
"$ZOLT_REPORT" live.zolt 2>err.txt
check "report of a fresh recording" 0 $?
check "its messages" "zolt-report: 3 snapshots read; 0 lines of no known kind skipped
zolt-report: wrote live.html" "$(cat err.txt)"
check "the report beside the recording" yes "$([ -s live.html ] && echo yes)"
check "the run's identity" "<tr><th>Host</th><td>alpha</td></tr>
<tr><th>Snapshots</th><td>3 recorded of 3 asked</td></tr>
<tr><th>Kernel</th><td>Linux 2.6.39 #1 SMP ppc64</td></tr>
<tr><th>CPU</th><td>POWER6 (raw), altivec supported</td></tr>" \
    "$(grep -E '<tr><th>(Host|Snapshots|Kernel|CPU)</th>' live.html)"

# The exports, of each file as written and sorted by sort(1).
for name in all-lines lpar; do
    LC_ALL=C sort "$recordings/$name.zolt" >sorted.zolt
    for kind in openmetrics influx; do
        "$ZOLT_REPORT" --export "$kind" "$recordings/$name.zolt" >out.txt 2>/dev/null
        check "$name $kind exit status" 0 $?
        check_file "$name $kind" "$expected/$name.$kind" out.txt
        "$ZOLT_REPORT" --export "$kind" sorted.zolt -o out-sorted.txt 2>/dev/null
        check_file "$name $kind of the sorted file" "$expected/$name.$kind" out-sorted.txt
    done
done
# sort in a language's collation orders by letters only; still the same samples.
if locale -a 2>/dev/null | grep -qi '^en_US.utf8$'; then
    LC_ALL=en_US.UTF-8 sort "$recordings/all-lines.zolt" >sorted.zolt
    "$ZOLT_REPORT" --export influx sorted.zolt >out.txt 2>/dev/null
    check_file "influx of a file sorted in en_US.UTF-8" "$expected/all-lines.influx" out.txt
fi

# The OpenMetrics text through a real parser: every sample, with its timestamp.
if /usr/bin/python3 -c 'import prometheus_client' 2>/dev/null; then
    for name in all-lines lpar big-smp disks300 heat-times precise summary psi live; do
        file=$recordings/$name.zolt
        [ "$name" = live ] && file=live.zolt
        "$ZOLT_REPORT" --export openmetrics "$file" >om.txt 2>/dev/null
        parsed=$(/usr/bin/python3 - om.txt <<'PY'
import sys
from prometheus_client.openmetrics.parser import text_string_to_metric_families
from prometheus_client.samples import Timestamp
# This client's Timestamp orders by seconds or nanoseconds alone, so 11.0
# comes "before" 9.95; order it by both, as the format means.
Timestamp.__gt__ = lambda a, b: (a.sec, a.nsec) > (b.sec, b.nsec)
Timestamp.__lt__ = lambda a, b: (a.sec, a.nsec) < (b.sec, b.nsec)
families = samples = timed = 0
for family in text_string_to_metric_families(open(sys.argv[1]).read()):
    families += 1
    for s in family.samples:
        samples += 1
        timed += s.timestamp is not None
print(families, samples, timed)
PY
)
        n=$(grep -vc '^#' om.txt)
        check "$name: OpenMetrics read by the Prometheus client" "$(grep -c '^# TYPE' om.txt) $n $n" "$parsed"
    done
else
    fail "python3-prometheus-client is needed (scripts/deps.sh installs it)"
fi

# Prometheus' own checks: promtool's linter finds nothing to say of the
# OpenMetrics export of any fixture recording (help, units, names), and its
# importer takes every sample. The linter reads the older text format, whose
# timestamps are whole numbers: a recording with precise times is linted with
# the fractions of its timestamps cut, and imported as it is.
if command -v promtool >/dev/null; then
    for file in "$recordings"/*.zolt live.zolt; do
        name=$(basename "$file" .zolt)
        "$ZOLT_REPORT" --export openmetrics "$file" >om.txt 2>/dev/null
        sed -E 's/^([^#].* [0-9]+)\.[0-9]+$/\1/' om.txt | promtool check metrics >lint.txt 2>&1
        check "$name: promtool check metrics" "0 " "$? $(cat lint.txt)"
        rm -rf tsdb
        promtool tsdb create-blocks-from openmetrics om.txt tsdb >import.txt 2>&1
        check "$name: promtool imports every sample" "0 $(grep -vc '^#' om.txt)" \
            "$? $(awk 'length($1) == 26 && $1 != "BLOCK" { n += $5 } END { print n + 0 }' import.txt)"
    done
else
    fail "promtool is needed (scripts/deps.sh installs prometheus)"
fi

# Cut in the middle of a line of the last snapshot, and lines of no known kind.
head -c "$(grep -bo 'DISKREAD,T0003,102.0,2' "$recordings/all-lines.zolt" | cut -d: -f1)" "$recordings/all-lines.zolt" >cut.zolt
printf 'DISKREAD,T0003,10' >>cut.zolt
"$ZOLT_REPORT" cut.zolt 2>err.txt
check "a cut file is reported" 0 $?
check "its messages" "zolt-report: 3 snapshots read; 1 lines of no known kind skipped; the last line was cut short
zolt-report: wrote cut.html" "$(cat err.txt)"
{ cat "$recordings/lpar.zolt"; printf 'rrdtool update cpu.rrd 1:2:3\nnot a line\n\001\002\377\nCPU_ALL\n'; } >odd.zolt
"$ZOLT_REPORT" --export influx odd.zolt -o odd.txt 2>err.txt
check "unknown lines are no failure" 0 $?
check "and are counted" "zolt-report: 3 snapshots read; 4 lines of no known kind skipped" "$(cat err.txt)"
check_file "the samples of the known lines" "$expected/lpar.influx" odd.txt
"$ZOLT_REPORT" - -o stdin.html <"$recordings/lpar.zolt" 2>/dev/null
check "a recording on standard input" 0 $?

# What holds no recording fails, with a message, and writes nothing: a
# directory, a file that fails while it is read, garbage, an empty file.
mkdir -p adir
head -c 3000 /dev/urandom | tr -d '\n' >garbage.zolt
printf 'garbage,T0001\n\001\002\n' >>garbage.zolt
: >empty.zolt
for bad in "adir:zolt-report: cannot read adir: Is a directory" \
           "/proc/self/mem:zolt-report: cannot read /proc/self/mem: Input/output error" \
           "garbage.zolt:zolt-report: garbage.zolt holds no snapshot (2 lines read): nothing written" \
           "empty.zolt:zolt-report: empty.zolt holds no snapshot (0 lines read): nothing written"; do
    file=${bad%%:*}
    for kind in html openmetrics influx; do
        rm -f bad.out
        if [ $kind = html ]; then "$ZOLT_REPORT" "$file" -o bad.out 2>err.txt
        else "$ZOLT_REPORT" --export $kind "$file" -o bad.out 2>err.txt; fi
        check "$file, $kind: status and message" "1 ${bad#*:}" "$? $(cat err.txt)"
        check "$file, $kind: nothing written" no "$([ -e bad.out ] && echo yes || echo no)"
    done
done

# A number too big for its field (a CPU, a pid) is one damaged line: the rest
# is reported and exported as without it.
cp "$recordings/lpar.zolt" damaged.zolt
printf 'CPU99999999999,T0002,1,1,0,98\nTOP,99999999999,T0002,1,1,0,1,1,1,1,1,1,1,x\nUARG,T0002,99999999999,1,x\n' >>damaged.zolt
for kind in openmetrics influx; do
    "$ZOLT_REPORT" --export $kind damaged.zolt -o damaged.$kind 2>err.txt
    check "damaged lines: $kind" "0 zolt-report: 3 snapshots read; 0 lines of no known kind skipped; 3 damaged lines skipped" \
        "$? $(cat err.txt)"
    check_file "damaged lines: the $kind samples of the rest" "$expected/lpar.$kind" damaged.$kind
done
"$ZOLT_REPORT" damaged.zolt -o damaged.html 2>/dev/null
check "damaged lines: the page" "0 1" "$? $(grep -c '3 damaged lines (a number out of its range) skipped' damaged.html)"

# The command line.
"$ZOLT_REPORT" >/dev/null 2>err.txt
check "no file: usage" "2 usage: zolt-report FILE.zolt [-o report.html]" "$? $(head -1 err.txt)"
"$ZOLT_REPORT" --export csv live.zolt >/dev/null 2>&1
check "unknown export" 2 $?
"$ZOLT_REPORT" missing.zolt 2>err.txt
check "missing file" "1 zolt-report: cannot read missing.zolt: No such file or directory" "$? $(cat err.txt)"
"$ZOLT_REPORT" live.zolt -o /nonexistent/dir/r.html 2>err.txt
check "unwritable output" "1 zolt-report: cannot write /nonexistent/dir/r.html: No such file or directory" "$? $(cat err.txt)"
finish
