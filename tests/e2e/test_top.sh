#!/usr/bin/env bash
# On this machine, with a CPU burner running: the TOP lines of a recording
# show it near 100 %CPU from the second snapshot on, -T adds one UARG line
# with its whole command line, and the interactive panel in mode 3 lists a
# burner first.
. "$(dirname "$0")/lib.sh"

burners=()
stop_burners() { for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; }
trap 'stop_burners; rm -rf "$WORK"' EXIT

# --- a recording ---
sh -c 'while :; do :; done' zolt-top-burner &
burner=$!
burners+=("$burner")
b7=$(printf '%07d' "$burner")
ZOLTDEBUG=1 "$ZOLT_BIN" -F out.zolt -s 1 -c 4 -T >/dev/null 2>&1
check "recording exit status" 0 $?

check "header lines" "TOP,%CPU Utilisation
TOP,+PID,Time,%CPU,%Usr,%Sys,Size,ResSet,ResText,ResData,ShdLib,MinorFault,MajorFault,Command" \
    "$(grep -E '^TOP,[^0-9]' out.zolt)"
check "no TOP line in the first snapshot" 0 "$(grep -c '^TOP,[0-9]*,T0001,' out.zolt)"
check "the burner's TOP lines" "T0002 sh
T0003 sh
T0004 sh" "$(awk -F, -v b="$b7" '$1 == "TOP" && $2 == b { print $3, $NF }' out.zolt)"
# Every line near the whole of one CPU (the kernel's 100 ticks a second).
awk -F, -v b="$b7" '$1 == "TOP" && $2 == b { print $3, $4 }' out.zolt
checks=$((checks + 1))
awk -F, -v b="$b7" '$1 == "TOP" && $2 == b && ($4 < 75 || $4 > 105) { bad = 1 } END { exit bad }' out.zolt ||
    fail "the burner's %CPU is not near 100"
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
# No banner (ZOLT is set): the panel's title on row 2, the first process on row 5.
rows=$(screen_of 2 5 ZOLT=t "$ZOLT_BIN" -s 1 -c 3)
echo "$rows"
check "panel title in mode 3" "Top Processes Procs=N mode=3" \
    "$(sed -n 1p <<<"$rows" | grep -o 'Top Processes Procs=[0-9]* mode=3' | sed 's/=[0-9]* /=N /')"
check "narrow headings at 100 columns" "PID    %CPU  Size   Res   Res   Res   Res Shared   Faults Command" \
    "$(sed -n 2p <<<"$rows" | sed 's/^x *//; s/ *x$//')"
first=$(sed -n 4p <<<"$rows" | sed 's/^x//')
check "the burner first" "$burner zolt-burn2" "$(awk '{ print $1, $11 }' <<<"$first")"
awk '{ exit !($2 >= 150 && $2 <= 210) }' <<<"$first" || fail "the burner's %CPU is not near 200: $first"
checks=$((checks + 1))

finish
