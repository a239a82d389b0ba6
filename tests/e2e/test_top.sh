#!/usr/bin/env bash
# On this machine, with a CPU burner running: the TOP lines of a recording
# show it from the second snapshot on at the %CPU its own ticks allow, -T
# adds one UARG line with its whole command line, and the interactive panel
# in mode 3 lists the processes by CPU use, with a two-thread burner at the
# %CPU its ticks allow. The machine may be loaded: the burner's share is what
# its own /proc/<pid>/stat says over the run, not a fixed figure.
. "$(dirname "$0")/lib.sh"

burners=()
stop_burners() { for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; }
hz=$(getconf CLK_TCK)
trap 'stop_burners; rm -rf "$WORK"' EXIT

# --- a recording ---
sh -c 'while :; do :; done' zolt-top-burner &
burner=$!
burners+=("$burner")
b7=$(printf '%07d' "$burner")
ticks_start "$burner" ticks1.log
ZOLTDEBUG=1 "$ZOLT_BIN" -F out.zolt -s 1 -c 4 -T >/dev/null 2>&1
check "recording exit status" 0 $?
sleep 0.05
ticks_stop

check "header lines" "TOP,%CPU Utilisation
TOP,+PID,Time,%CPU,%Usr,%Sys,Size,ResSet,ResText,ResData,ShdLib,MinorFault,MajorFault,Command" \
    "$(grep -E '^TOP,[^0-9]' out.zolt)"
check "no TOP line in the first snapshot" 0 "$(grep -c '^TOP,[0-9]*,T0001,' out.zolt)"
check "the burner's TOP lines" "T0002 sh
T0003 sh
T0004 sh" "$(awk -F, -v b="$b7" '$1 == "TOP" && $2 == b { print $3, $NF }' out.zolt)"
# Each interval lasts at least the 1 s slept; %CPU is ticks a second, as
# many as percent with the kernel's 100 ticks a second.
bounds=$(tick_rate_bounds ticks1.log 1)
echo "the burner's own ticks allow $bounds ticks a second over any 1 s of the run"
[ "$hz" = 100 ] || echo "note: $hz ticks a second"
while read -r tag cpu; do
    echo "$tag $cpu"
    check_rate "the burner's %CPU in $tag" "$cpu" "$bounds"
done < <(awk -F, -v b="$b7" '$1 == "TOP" && $2 == b { print $3, $4 }' out.zolt)
check "one UARG line for the burner, with its command line" \
    "UARG,T0002,$b7,sh,sh -c while :; do :; done zolt-top-burner" "$(grep "^UARG,[^,]*,$b7," out.zolt)"
check "UARG heading just before the first UARG line" "UARG,+Time,PID,ProgName,FullCommand" \
    "$(grep -m1 -B1 '^UARG,T' out.zolt | head -1)"
check "UARG heading once" 1 "$(grep -c '^UARG,+Time' out.zolt)"
# Each process's UARG line comes once, after its first TOP line.
check "UARG lines once per process" "" "$(grep '^UARG,T' out.zolt | cut -d, -f3 | sort | uniq -d)"
stop_burners
burners=()

# --- the panel, mode 3 ---
# A burner of two threads: it passes any one-threaded process that another
# program on this machine may be running at full speed.
cat >burner.cpp <<'CPP'
#include <thread>
int main() {
    auto spin = [] { for (volatile unsigned long i = 0;; i++) {} };
    std::thread t(spin);
    spin();
}
CPP
if ! ${CXX:-c++} -O1 -pthread burner.cpp -o zolt-burn2 2>compile.err; then
    fail "cannot build the two-thread burner: $(head -3 compile.err)"
    finish
fi
./zolt-burn2 &
burner=$!
burners+=("$burner")
sleep 0.5
ticks_start "$burner" ticks2.log
# No banner (ZOLT is set): the panel's title on row 2, the processes from row 5.
rows=$(screen_of 2 14 ZOLT=t "$ZOLT_BIN" -s 1 -c 3)
ticks_stop
echo "$rows"
check "panel title in mode 3" "Top Processes Procs=N mode=3" \
    "$(sed -n 1p <<<"$rows" | grep -o 'Top Processes Procs=[0-9]* mode=3' | sed 's/=[0-9]* /=N /')"
check "narrow headings at 100 columns" "PID    %CPU  Size   Res   Res   Res   Res Shared   Faults Command" \
    "$(sed -n 2p <<<"$rows" | sed 's/^x *//; s/ *x$//')"
# The process rows: between the side rules, with a pid first.
procs=$(tail -n +4 <<<"$rows" | sed 's/^x//; s/x$//' | awk '$1 ~ /^[0-9]+$/')
check "the rows in decreasing order of %CPU" "" \
    "$(awk 'NR > 1 && $2 > last { print "row " NR ": " $2 " after " last } { last = $2 }' <<<"$procs")"
mine=$(awk -v b="$burner" '$1 == b' <<<"$procs")
check "the burner listed" "$burner zolt-burn2" "$(awk '{ print $1, $11 }' <<<"$mine")"
bounds=$(tick_rate_bounds ticks2.log 1)
echo "the two-thread burner's own ticks allow $bounds ticks a second over any 1 s of the run"
check_rate "the two-thread burner's %CPU on the panel" "$(awk '{ print $2 }' <<<"$mine")" "$bounds"

finish
