#!/usr/bin/env bash
# On this machine, with two CPU burners on one CPU (so that one of them always
# waits: CPU pressure, weighed by the kernel over all the busy CPUs): a real
# recording's PSI figures against the kernel's
# own pressure files, read all through the run. Every recorded average is one
# the kernel gave, and every rate lies within what the kernel's totals allow
# over the same intervals.
. "$(dirname "$0")/lib.sh"
export ZOLTDEBUG=1

if [ ! -d /proc/pressure ]; then
    run_snapshots 2 out.zolt out err -s 1
    check "no pressure files: one note" \
        "ERROR,T0001, no pressure stall information: /proc/pressure is absent" \
        "$(grep -E '^(PSI|ERROR)' out.zolt)"
    finish
fi

burners=()
stop_all() {
    for pid in "${burners[@]}" ${logger:+"$logger"}; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap 'stop_all; rm -rf "$WORK"' EXIT
cpu=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
for _ in 1 2; do
    taskset -c "$cpu" sh -c 'while :; do :; done' &
    burners+=($!)
done

# "before after resource kind avg10 avg60 avg300 total" about every 20 ms,
# the CLOCK_MONOTONIC seconds taken around each read of a file.
perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC,sleep -e '
    $| = 1;
    for (;;) {
        for my $r (qw(cpu memory io irq)) {
            my $a = clock_gettime(CLOCK_MONOTONIC);
            open(my $f, "<", "/proc/pressure/$r") or next;
            my @l = <$f>;
            close $f;
            my $b = clock_gettime(CLOCK_MONOTONIC);
            for (@l) {
                printf "%.6f %.6f %s %s %s %s %s %s\n", $a, $b, $r, $1, $2, $3, $4, $5
                    if /^(some|full) avg10=(\S+) avg60=(\S+) avg300=(\S+) total=(\d+)$/;
            }
        }
        sleep 0.02;
    }' >kernel.log &
logger=$!
sleep 0.5
run_snapshots 4 out.zolt out err -s 2
check "zolt exit status" 0 $?
sleep 0.5
stop_all

# What the recording holds: "resource kind avg10 avg60 avg300 rate" for every
# figure of every PSI line (rate "-" while it has none).
awk -F, '$1 == "PSI" && $2 !~ /^T/ { for (k = 3; k <= NF; k++) col[k] = $k }
    $1 == "PSI" && $2 ~ /^T/ {
        for (k = 3; k + 3 <= NF; k += 4) {
            split(col[k], n, "_")
            if ($k == "" && $(k + 3) == "") continue
            print n[1], n[2], $k, $(k + 1), $(k + 2), ($(k + 3) == "" ? "-" : $(k + 3))
        }
    }' out.zolt >recorded
check "snapshots" 4 "$(grep -c '^PSI,T' out.zolt)"

# The resources and kinds the kernel has, and the notes of those it has not.
expected_notes=""
for r in cpu memory io irq; do
    if [ ! -e "/proc/pressure/$r" ]; then
        expected_notes+="ERROR,T0001, no pressure stall information for $r: /proc/pressure/$r is absent"$'\n'
    else
        for k in some full; do
            [ "$r $k" = "irq some" ] && continue
            grep -q "^$k " "/proc/pressure/$r" ||
                expected_notes+="ERROR,T0001, no $k line in /proc/pressure/$r"$'\n'
        done
    fi
done
check "notes of what this kernel has not" "${expected_notes%$'\n'}" "$(grep '^ERROR' out.zolt)"
check "figures of every line the kernel has, in every snapshot" \
    "$(awk '{ print $3, $4 }' kernel.log | sort -u | awk '{ n++ } END { print n * 4 }')" \
    "$(wc -l <recorded)"

# Each recorded average is a line the kernel printed during the run.
while read -r res kind a10 a60 a300 rate; do
    checks=$((checks + 1))
    awk -v r="$res" -v k="$kind" -v t="$a10 $a60 $a300" \
        '$3 == r && $4 == k && $5 " " $6 " " $7 == t { found = 1; exit } END { exit !found }' \
        kernel.log || fail "$res $kind: averages $a10 $a60 $a300 were never in the kernel's file"
done <recorded

# Each rate lies within what the kernel's totals give over intervals of at
# least the 1.5 s that zolt's 2 s intervals surely last.
for rk in $(awk '{ print $1 "_" $2 }' recorded | sort -u); do
    awk -v r="${rk%_*}" -v k="${rk#*_}" '$3 == r && $4 == k { print $1, $2, $8 }' kernel.log >"$rk.log"
    bounds=$(tick_rate_bounds "$rk.log" 1.5)
    echo "$rk: kernel allows $bounds us/s; zolt:" $(awk -v r="${rk%_*}" -v k="${rk#*_}" '$1 == r && $2 == k { print $6 }' recorded)
    while read -r rate; do
        checks=$((checks + 1))
        awk -v v="$rate" -v b="$bounds" 'BEGIN { split(b, x, " ")
            exit !(b != "none" && v >= x[1] - 0.05 && v <= x[2] + 0.05) }' ||
            fail "$rk: $rate us/s is not within what the kernel's totals allow ($bounds)"
    done < <(awk -v r="${rk%_*}" -v k="${rk#*_}" '$1 == r && $2 == k && $6 != "-" { print $6 }' recorded)
done
# The comparison bites: two burners on one CPU keep one of them waiting, so
# the kernel's totals allow no rate of cpu some near 0.
checks=$((checks + 1))
awk '{ exit !($1 > 0) }' <<<"$(tick_rate_bounds cpu_some.log 1.5)" ||
    fail "cpu some: the burners' stall does not show in the kernel's totals"

finish
