#!/usr/bin/env bash
# The cgroups panel in a real terminal (tmux): key G on a v2 fixture machine
# whose readings step 1 s apart on a clock the test drives; the busiest first,
# a long path keeps its end, the rows cut at the edge when the window narrows.
. "$(dirname "$0")/lib.sh"

T() { tmux -L "zolt-cg-$$" -f /dev/null "$@"; }
trap 'T kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
screen() { T capture-pane -p; }
row() { screen | sed -n "$(($1 + 1))p"; }
# wait_row N TEXT: until row N reads TEXT exactly (at most 5 seconds).
wait_row() {
    for _ in $(seq 50); do
        [ "$(row "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    check "row $1" "$2" "$(row "$1")"
}

# Each pass shows for 2 s of real time; pass n reads step n of the machine.
T new-session -d -x 150 -y 30 "env ZOLT=G ZOLT_TEST_CLOCK=1204725900 ZOLT_TEST_NAP_MS=2000 \
ZOLT_TEST_HOST=alpha ZOLT_TEST_STEPS='$ZOLT_FIXTURES/cgroups/v2' '$ZOLT_SEAM' -s 1 -c 6; sleep 60"
blank=$(printf '%25s' '')
wait_row 2 "x Cgroup                               CPU%  User%   Sys% Thrtl%    MemMB  LimitMB  ReadKB/s WriteKB/s CPUpsi MEMpsi  IOpsi$blank x"
# Pass 2: step 2 against step 1, one second apart.
wait_row 3 "x /system.slice                      2765.0 2073.8  691.2  300.0    668.0        -    6000.0     288.0   0.00   0.00   0.00$blank x"
check "title" "x Control Groups qcpu=v2 memory=v2 io=v2 pressure=v2 cgroups=11q" "$(row 1 | cut -c1-64)"
check "rows of pass 2" "x /system.slice/nginx.service        1800.0 1350.0  450.0  300.0    260.0    512.0    6000.0     288.0   6.00   0.75   2.40
x /user.slice                        1200.0  900.0  300.0    0.0    100.0        -       0.0       0.0   0.00   0.00   0.00
x /user.slice/user-1000.slice        1200.0  900.0  300.0    0.0    100.0        -       0.0       0.0   0.00   0.00   0.00
x /machine.slice                      900.0  675.0  225.0    0.0    700.0   1024.0       0.0       0.0   0.00   0.00   0.00
x /machine.slice/libpod-9e1f3a.scope  900.0  675.0  225.0    0.0    700.0   1024.0       0.0       0.0   0.00   0.00   0.00
x /system.slice/old-name.service      600.0  450.0  150.0    0.0    100.0        -       0.0       0.0   0.00   0.00   0.00
x ...slice/docker-4b1c0e7d52a9.scope  300.0  225.0   75.0    0.0    100.0        -       0.0       0.0   0.00   0.00   0.00
x /system.slice/cron.service           60.0   45.0   15.0    0.0    100.0        -       0.0       0.0   0.00   0.00   0.00
x /system.slice/app@a_b.service         0.0    0.0    0.0    0.0    100.0        -       0.0       0.0   0.00   0.00   0.00
x /system.slice/postgresql.service        -      -      -      -      8.0        -         -         -   0.00   0.00   0.00" \
    "$(screen | sed -n '5,14p' | cut -c1-123)"

# Narrower: pass 3 (nginx and old-name gone, postgresql busy) cut at the edge.
T resize-window -x 70 -y 30
wait_row 4 "x /system.slice/postgresql.service   3000.0 2250.0  750.0    0.0    5x"
check "narrow rows" "x /system.slice                      5020.0 3765.0 1255.0    0.0    9x" "$(row 3)"
check "narrow rule" "xqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqx" "$(row 13)"

# G again: the panel goes.
T send-keys G
for _ in $(seq 30); do screen | grep -q "Control Groups" || break; sleep 0.1; done
check "panel off" "" "$(screen | grep -c 'Control Groups' | grep -v '^0$')"

finish
