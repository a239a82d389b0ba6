#!/usr/bin/env bash
# The live figures of a whole recording on a machine made of fixtures (the
# PowerPC partition, disks with groups, network, NFS, pressure, cgroups, processes): each pass's
# OpenMetrics text, as ZOLT_METRICS_DUMP keeps it, against zolt-report's
# OpenMetrics export of the same recording. Every live sample is in the
# export at its snapshot's time with the same value, and every family of the
# export is live; promtool finds nothing to say of a live text.
. "$(dirname "$0")/lib.sh"
: "${ZOLT_REPORT:?}"
seam_env
export ZOLTDEBUG=1

# Start-up and pass 1 read the first readings, passes 2 and 3 later ones.
for n in 0 1 2 3; do
    r=$([ "$n" -ge 2 ] && echo 2 || echo 1)
    d=$((n < 3 ? n : 3))
    step_file "steps/$n" proc/stat "power-lpar/stat.$r"
    step_file "steps/$n" proc/cpuinfo power-lpar/cpuinfo
    step_file "steps/$n" proc/version power-lpar/version
    step_file "steps/$n" proc/uptime "modern/uptime.$r"
    step_file "steps/$n" proc/loadavg "modern/loadavg.$r"
    step_file "steps/$n" proc/meminfo "power-lpar/meminfo.$r"
    step_file "steps/$n" proc/vmstat "modern/vmstat.$r"
    step_file "steps/$n" proc/diskstats "disk-steps/diskstats.$d"
    step_file "steps/$n" proc/net/dev "network/net_dev.$((n < 3 ? r : 3))"
    step_file "steps/$n" proc/net/rpc/nfs "nfs/nfs.$r"
    step_file "steps/$n" proc/net/rpc/nfsd "nfs/nfsd.$r"
    for res in cpu memory io irq; do step_file "steps/$n" "proc/pressure/$res" "pressure/$res.$r"; done
    [ "$n" != 0 ] && step_file "steps/$n" proc/ppc64/lparcfg "power-lpar/lparcfg.$r"
    cp -r "$ZOLT_FIXTURES/procs/." "steps/$n/proc/"
    cp -r "$ZOLT_FIXTURES/cgroups/v2/$((n ? n : 1))/." "steps/$n/"
    mkdir -p "steps/$n/etc"
    printf '/dev/root / ext4 rw 0 0\nproc /proc proc rw 0 0\n' >"steps/$n/etc/mtab"
done
# A busy process in the later readings (600 more user ticks) whose name holds
# a quote, a backslash and a comma: a label of its own, not a broken line.
for n in 0 1 2 3; do
    sed 's/^27989 (sh)/27989 (q"b\\s,x)/' "$ZOLT_FIXTURES/procs/27989/stat" |
        awk '{ i = 0; for (k = 1; k <= length($0); k++) if (substr($0, k, 2) == ") ") i = k
            head = substr($0, 1, i + 1); n = split(substr($0, i + 2), f, " ")
            if (p >= 2) f[12] += 600 * (p - 1)
            line = head f[1]; for (k = 2; k <= n; k++) line = line " " f[k]; print line }' \
            p="$n" >"steps/$n/proc/27989/stat"
done
printf 'g1 sda sdc\ng2 nvme0n1\n' >groups
cat >compare.py <<'PY'
import math, os, re, sys
dump, export, influx_export = sys.argv[1], sys.argv[2], sys.argv[3]
sample = re.compile(r'^([a-z_][a-z0-9_]*)(\{.*\})? (\S+)(?: (\S+))?$')

def samples(path):
    out = []
    for line in open(path):
        line = line.rstrip('\n')
        if line.startswith('#'):
            continue
        m = sample.match(line)
        if not m:
            out.append(('BAD', line, None, None))
            continue
        out.append((m.group(1), m.group(2) or '', float(m.group(3)), m.group(4)))
    return out

exported = {}
times = set()
for name, labels, value, t in samples(export):
    exported[(name, labels, t)] = value
    times.add(t)
times = sorted(times, key=float)
live_families = set()
bad = []
passes = sorted({int(f.split('.')[0]) for f in os.listdir(dump)})
if len(passes) != len(times):
    bad.append(f'{len(passes)} passes, {len(times)} snapshots exported')
for n in passes:
    text = open(f'{dump}/{n}.om').read()
    if not text.endswith('# EOF\n'):
        bad.append(f'pass {n}: no # EOF at the end')
    for name, labels, value, t in samples(f'{dump}/{n}.om'):
        if name == 'BAD' or t is not None:
            bad.append(f'pass {n}: line {labels!r}')
            continue
        live_families.add(name)
        if n > len(times):
            continue
        want = exported.get((name, labels, times[n - 1]))
        if want is None:
            bad.append(f'pass {n}: {name}{labels} {value} is not in the export')
        elif not math.isclose(value, want, rel_tol=1e-6, abs_tol=1e-9):
            bad.append(f'pass {n}: {name}{labels} {value}, exported {want}')
# The Prometheus text is the OpenMetrics text without its units and end.
for n in passes:
    om = [l for l in open(f'{dump}/{n}.om') if not l.startswith(('# UNIT ', '# EOF'))]
    if om != open(f'{dump}/{n}.prom').readlines():
        bad.append(f'pass {n}: the Prometheus text is not the OpenMetrics one')

# Influx: every field of every live point is in the export's point of the
# same series and time, with the same value.
def points(path):
    out = {}
    for line in open(path):
        parts = re.split(r'(?<!\\) ', line.rstrip('\n'))
        if len(parts) != 3:
            out[('BAD', line)] = None
            continue
        for field in parts[1].split(','):
            k, v = field.split('=')
            out[(parts[0], k, parts[2])] = float(v)
    return out
influx = points(influx_export)
stamps = sorted({k[2] for k in influx if k[0] != 'BAD'}, key=int)
for n in passes:
    for key, value in points(f'{dump}/{n}.influx').items():
        if key[0] == 'BAD' or n > len(stamps) or key[2] != stamps[n - 1]:
            bad.append(f'pass {n}: influx line {key}')
            continue
        want = influx.get(key)
        if want is None or not math.isclose(value, want, rel_tol=1e-6, abs_tol=1e-9):
            bad.append(f'pass {n}: influx {key} {value}, exported {want}')

for name in sorted({k[0] for k in exported} - live_families):
    bad.append(f'family {name} is exported but never live')
print(f'{len(live_families)} families live')
print('\n'.join(bad))
PY

# live_run NAME ARGS...: a recording of four passes in NAME/ with its dumps
# in NAME/dump, compared with its export.
live_run() {
    local name=$1
    shift
    mkdir -p "$name/dump"
    (cd "$name" && ZOLT_METRICS_DUMP=$WORK/$name/dump ZOLT_TEST_STEPS=$WORK/steps \
        "$ZOLT_SEAM" -F out.zolt -c 4 -s 5 "$@" >stdout 2>stderr)
    check "$name: status" 0 $?
    check "$name: stderr" "" "$(cat "$name/stderr")"
    check "$name: texts of each pass" "$(echo {1,2,3,4}.{influx,om,prom} | tr ' ' '\n' | sort)" \
        "$(cd "$name/dump" && ls | sort)"
    "$ZOLT_REPORT" --export openmetrics "$name/out.zolt" >"$name/export.om" 2>/dev/null
    check "$name: the export" 0 $?
    "$ZOLT_REPORT" --export influx "$name/out.zolt" >"$name/export.influx" 2>/dev/null
    check "$name: the Influx export" 0 $?
    python3 compare.py "$name/dump" "$name/export.om" "$name/export.influx" >"$name/compare.txt"
    check "$name: the comparison ran" 0 $?
    check "$name: live samples agree with the export" "" "$(sed 1d "$name/compare.txt")"
}
live_run shares -t -N -g "$WORK/groups"
# The raw ticks of each CPU (-Z) give the tick shares instead.
live_run ticks -Z
check "tick shares live" yes "$(grep -q '^zolt_cpu_ticks_user_ratio{host="alpha",cpu="all"}' \
    ticks/dump/2.om && echo yes)"
cd shares

# The fixtures reach every section: none of them may be missing from the
# comparison. (Pass 2 alone has CPU ticks: the others serve no CPU share.)
for family in zolt_cpu_user_ratio zolt_lpar_physical_processors zolt_mem_free_bytes \
    zolt_hugepages_free_pages zolt_vm_pgfault_per_second zolt_proc_forks_per_second \
    zolt_disk_busy_ratio zolt_disk_group_read_bytes_per_second zolt_net_read_bytes_per_second \
    zolt_nfs_calls_per_second zolt_filesystem_used_ratio zolt_process_cpu_ratio \
    zolt_pressure_some_avg10_ratio zolt_pressure_full_stalled_ratio zolt_cgroup_cpu_ratio \
    zolt_cgroup_memory_bytes; do
    check "family $family live" yes "$(grep -q "^# TYPE $family " dump/*.om && echo yes)"
done

# The first pass has no rates behind the VM events: none is served as 0.
check "no VM events in the first pass" 0 "$(grep -c '^zolt_vm_pgfault_per_second' dump/1.om)"
check "a busy process labelled by pid and command, its name escaped" \
    'zolt_process_cpu_ratio{host="alpha",pid="27989",command="q\"b\\s_x"} 1.2' \
    "$(grep '^zolt_process_cpu_ratio.*"27989"' dump/3.om)"

# On the screen too: the same figures live, and not a character drawn differently.
if command -v tmux >/dev/null; then
    mkdir "$WORK/screen-dump"
    for dump in "" "$WORK/screen-dump"; do
        screen_of 1 14 ZOLT=cmndjgNpVkL3 ZOLT_METRICS_DUMP="$dump" ZOLT_TEST_STEPS="$WORK/steps" \
            ZOLT_TEST_CLOCK=1204725900 ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 5 -c 3 \
            -g "$WORK/groups" >"screen${dump:+.dumped}"
    done
    check "the screen with the live figures" "$(cat screen)" "$(cat screen.dumped)"
    check "a text per pass on the screen" "1.om 2.om 3.om" "$(cd "$WORK/screen-dump" && echo *.om)"
    for family in zolt_cpu_user_ratio zolt_mem_free_bytes zolt_net_read_bytes_per_second \
        zolt_disk_busy_ratio zolt_filesystem_used_ratio zolt_disk_group_busy_ratio \
        zolt_nfs_calls_per_second zolt_lpar_entitled_capacity_processors zolt_vm_pgfault_per_second \
        zolt_proc_context_switches_per_second zolt_hugepages_free_pages zolt_process_cpu_ratio; do
        # The filesystems are this machine's directories, whose use moves
        # between the two runs: the same series, not the same value.
        keep=cat
        [ "$family" = zolt_filesystem_used_ratio ] && keep="sed s/}.*/}/"
        check "screen: $family as recorded" "$(grep "^$family" "$WORK/shares/dump/2.om" | $keep)" \
            "$(grep "^$family" "$WORK/screen-dump/2.om" | $keep || echo none)"
    done
else
    fail "tmux is needed for the screen check"
fi

if command -v promtool >/dev/null; then
    for kind in om prom; do
        promtool check metrics <dump/3.$kind >lint.txt 2>&1
        check "promtool check metrics of the $kind text" "0 " "$? $(cat lint.txt)"
    done
    # This machine's own figures, with whatever names its processes have.
    mkdir "$WORK/real-dump"
    (cd "$WORK" && ZOLT_METRICS_DUMP=$WORK/real-dump "$ZOLT_BIN" -F real.zolt -s 1 -c 2 -t \
        >/dev/null 2>&1)
    check "a run on this machine" 0 $?
    for kind in om prom; do
        promtool check metrics <"$WORK/real-dump/2.$kind" >lint.txt 2>&1
        check "promtool check metrics of this machine's $kind text" "0 " "$? $(cat lint.txt)"
    done
    check "this machine's CPUs live" yes \
        "$(grep -q '^zolt_cpu_idle_ratio{host=.*,cpu="all"}' "$WORK/real-dump/2.om" && echo yes)"
else
    fail "promtool is needed (scripts/deps.sh installs prometheus)"
fi
finish
