#!/usr/bin/env bash
# A recording of this machine with every section zolt writes (-f with top
# processes and their command lines, NFS and a disk group) goes through
# zolt-report: the HTML report and both exports, with no line of no known
# kind, a chart for each section, and the OpenMetrics text imported by
# promtool.
. "$(dirname "$0")/lib.sh"
: "${ZOLT_REPORT:?}"
export ZOLTDEBUG=1

# One group of this machine's disks that have been read from (zolt leaves
# out the ones that never were).
awk '$4 > 0 { print $3 }' /proc/diskstats | while read -r d; do
    [ -e "/sys/block/$d" ] && echo "$d"
done | paste -sd' ' | sed 's/^/machine /' >groups
mkdir run
# Disk reads and writes all through the run, so that the paging, disk and group charts
# have something to show on an idle machine (charts of zeros are left out).
(while :; do
    dd if=/dev/zero of=io.tmp bs=1M count=8 oflag=direct 2>/dev/null
    dd if=io.tmp of=/dev/null bs=1M iflag=direct 2>/dev/null
    sleep 0.2
done) &
writer=$!
(cd run && "$ZOLT_BIN" -f -s 1 -c 5 -T -N -g ../groups) >stdout 2>stderr
check "recorded" 0 $?
file=$(ls run/*.zolt 2>/dev/null | head -1)
check "one file, named after the host and time" 1 "$(ls run | grep -cE '^.+_[0-9]{6}_[0-9]{4}\.zolt$')"
# The recording is written in the background when zolt hands it over.
for i in $(seq 200); do
    [ "$(grep -c '^ZZZZ,' "$file")" -ge 5 ] && break
    sleep 0.1
done
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
rm -f io.tmp
check "five snapshots" 5 "$(grep -c '^ZZZZ,' "$file")"
kinds=$(cut -d, -f1 "$file" | sort -u | tr '\n' ' ')
for k in AAA BBBP ZZZZ CPU01 CPU_ALL MEM VM PROC DISKBUSY DISKREAD DISKWRITE DISKXFER DISKBSIZE BBBG DGBUSY \
    NET NETPACKET NFSCLIV3 JFSFILE TOP UARG; do
    case " $kinds " in *" $k "*) ;; *) fail "no $k line in the recording" ;; esac
done

"$ZOLT_REPORT" "$file" -o report.html 2>err.txt
check "HTML report" 0 $?
check "its messages" "zolt-report: 5 snapshots read; 0 lines of no known kind skipped
zolt-report: wrote report.html" "$(cat err.txt)"
charts=$(grep -o '"id":"[^"]*"' report.html | cut -d'"' -f4 | tr '\n' ' ')
for id in cpu_all cpu_heat mem vm kernel disk_heat disk_read disk_write dg_busy dg_rw net_0 jfs top; do
    case " $charts " in *" $id "*) ;; *) fail "no chart $id in the report (has: $charts)" ;; esac
done
pids=$(grep '^TOP,[0-9]' "$file" | cut -d, -f2 | sort -u | wc -l)
check "the busiest processes listed" "$([ "$pids" -gt 20 ] && echo 20 || echo "$pids")" \
    "$(sed -n '/id="busiest"/,/<\/table>/p' report.html | grep -c '^<tr><td>')"

for kind in openmetrics influx; do
    "$ZOLT_REPORT" --export "$kind" "$file" -o "out.$kind" 2>err.txt
    check "$kind export" "0 zolt-report: 5 snapshots read; 0 lines of no known kind skipped" "$? $(cat err.txt)"
done
for family in zolt_cpu_user_ratio zolt_mem_free_bytes zolt_disk_busy_ratio zolt_disk_group_busy_ratio \
    zolt_net_read_bytes_per_second zolt_nfs_calls_per_second zolt_filesystem_used_ratio zolt_process_cpu_ratio; do
    check "OpenMetrics family $family" 1 "$(grep -c "^# TYPE $family " out.openmetrics)"
done
# Every InfluxDB line: measurement and tags, fields, a timestamp in ns.
check "InfluxDB lines well formed" "" \
    "$(grep -vE '^zolt_[a-z_]+(,[^ =,]+=([^ ,\\]|\\.)+)* [a-z_0-9]+=[-0-9.e+]+(,[a-z_0-9]+=[-0-9.e+]+)* [0-9]{19}$' out.influx | head -3)"
check "InfluxDB: five times" 5 "$(awk '{ print $NF }' out.influx | sort -u | wc -l)"
# Imported by Prometheus itself: every sample of the export becomes a sample
# of the block. (The Python client is no referee here: it compares fractional
# timestamps part by part, so 870.99 counts as later than 872.06.)
if command -v promtool >/dev/null; then
    promtool tsdb create-blocks-from openmetrics out.openmetrics tsdb >import.txt 2>&1
    check "OpenMetrics imported by promtool" 0 $?
    check "every sample imported" "$(grep -vc '^#' out.openmetrics)" \
        "$(awk 'NR == 2 { print $(NF - 3) }' import.txt)"
else
    fail "promtool is needed (scripts/deps.sh installs prometheus)"
fi
finish
