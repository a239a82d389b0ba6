#!/usr/bin/env bash
# The interactive screen in a real terminal: zolt inside tmux at fixed sizes,
# keys typed with send-keys, the screen read back with capture-pane. Line
# drawing shows as tmux keeps it: q rules, x sides, l k m j corners.
. "$(dirname "$0")/lib.sh"

# A private tmux server per run, so that tests run side by side and a server
# shutting down is never reused.
runs=0
T() { tmux -L "zolt-$$-$runs" -f /dev/null "$@"; }
stop_all() {
    for n in $(seq 0 "$runs"); do tmux -L "zolt-$$-$n" kill-server 2>/dev/null; done
    rm -rf "$WORK"
}
trap stop_all EXIT

# A machine made of the modern fixtures; the host name is fixed by the seam.
ROOT=$WORK/root
for f in stat diskstats loadavg meminfo uptime vmstat; do step_file "$ROOT" "proc/$f" "modern/$f.1"; done
step_file "$ROOT" proc/net/dev modern/net_dev.1
for f in cpuinfo version partitions; do step_file "$ROOT" "proc/$f" "modern/$f"; done
step_file "$ROOT" etc/mtab modern/mtab

# run ROWS COLS PROGRAM [VAR=value...]: starts PROGRAM -s 1 in a fresh pane
# (-s $INTERVAL when that is set, with the options in $ARGS in front).
# When it ends, its exit status and the terminal modes are saved.
run() {
    local rows=$1 cols=$2 prog=$3
    shift 3
    T kill-server 2>/dev/null
    runs=$((runs + 1))
    rm -f "$WORK/rc" "$WORK/stty"
    T new-session -d -x "$cols" -y "$rows" \
        "env ZOLT_ROOT='$ROOT' ZOLT_TEST_HOST=alpha $* '$prog' ${ARGS:-} -s ${INTERVAL:-1}; echo \$? >'$WORK/rc'; stty -a >'$WORK/stty'; sleep 60"
}
screen() { T capture-pane -p; }
row() { screen | sed -n "$(($1 + 1))p"; }

# wait_for TEXT: until the screen shows TEXT (at most 5 seconds).
wait_for() {
    for _ in $(seq 50); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    fail "the screen never showed: $1"
    screen >&2
    return 1
}

# wait_row N TEXT: until row N reads TEXT exactly.
wait_row() {
    for _ in $(seq 50); do
        [ "$(row "$1")" = "$2" ] && return 0
        sleep 0.1
    done
    check "row $1" "$2" "$(row "$1")"
}

# ended NAME: the program ended with status 0 and left the terminal in its
# normal line-by-line mode with echo.
ended() {
    for _ in $(seq 50); do
        [ -s "$WORK/stty" ] && break
        sleep 0.1
    done
    check "$1: exit status" 0 "$(cat "$WORK/rc" 2>/dev/null)"
    check "$1: terminal modes" "icanon echo" \
        "$(grep -oE '(^| )-?(icanon|echo)( |$)' "$WORK/stty" | tr -d ' ' | tr '\n' ' ' | sed 's/ $//')"
    if screen | grep -q "Hostname="; then fail "$1: the frame is still on the terminal"; fi
}

rule() { printf 'q%.0s' $(seq "$1"); }
blank() { printf ' %.0s' $(seq "$1"); }

# --- The welcome banner without ZOLT, and the title bar.
run 24 80 "$ZOLT_SEAM"
wait_for "For help type H or ..."
sleep 1.2 # a second pass: the banner stays until a key is pressed
screen >banner.txt
check "title bar" 1 "$(head -1 banner.txt | grep -cE \
    '^lzoltq12aq{6}(\[H for help\]|q{12})q{3}Hostname=alphaq{8}Refresh= [01]secs q{3}[0-9]{2}:[0-9]{2}\.[0-9]{2}qk$')"
check "banner" "x                                                                              x
x  ------------------------------       For help type H or ...                 x
x   #######  #####  ##     ######        zolt -?  - hint                       x
x       ##  ##   ## ##       ##          zolt -h  - full                       x
x      ##   ##   ## ##       ##                                                x
x     ##    ##   ## ##       ##         To start the same way every time       x
x    ##     ##   ## ##       ##          set the ZOLT ksh variable             x
x   #######  #####  ######   ##                                                x
x  ------------------------------                                              x
x                                                                              x
x  Use these keys to toggle statistics on/off:                                 x
x     c = CPU        l = CPU Long-term   - = Faster screen updates             x
x     m = Memory     j = Filesystems     + = Slower screen updates             x
x     d = Disks      n = Network         V = Virtual Memory                    x
x     r = Resource   N = NFS             v = Verbose hints                     x
x     k = kernel     t = Top-processes   . = only busy disks/procs             x
x     h = more options                   q = Quit                              x
x$(rule 78)x
x$(blank 78)x
x$(blank 78)x
x$(blank 78)x
x$(blank 78)x
m$(rule 78)j" "$(sed -n '2,$p' banner.txt)"
# The first key clears the screen and the banner goes.
T send-keys h
wait_row 1 "x HELP $(rule 72)x"
if screen | grep -q "For help type"; then fail "banner left after a key"; fi

# --- q ends the shipped program with status 0 and the terminal restored.
run 24 80 "$ZOLT_BIN"
wait_for "For help type H or ..."
T send-keys q
ended "q"

# --- Control-C does the same.
run 24 80 "$ZOLT_BIN" ZOLT=h
wait_for "x HELP"
T send-keys C-c
ended "control-C"

# --- ZOLT=cmt: no banner even before the first key; the CPU panel at row 1.
run 24 80 "$ZOLT_SEAM" ZOLT=cmt
wait_for "CPU Utilisation"
check "ZOLT=cmt: CPU panel on row 1" 1 "$(row 1 | grep -c '^x CPU Utilisation q')"
if screen | grep -q "For help type"; then fail "ZOLT=cmt shows the banner"; fi

# --- ZOLT=cmdrvtan: everything up to 'a'; 'n' after it is never applied.
run 24 80 "$ZOLT_SEAM" ZOLT=cmdrvtan
wait_for "Verbose Mode"
check "cmdrvtan: verbose heading on row 1" "x Verbose Mode $(rule 64)x" "$(row 1)"
wait_for "Linux and Processor Details"
check "cmdrvtan: resources at row 7" "x Linux and Processor Details $(rule 49)x" "$(row 7)"
if screen | grep -q "Network"; then fail "cmdrvtan applied the n after the a"; fi
run 24 80 "$ZOLT_SEAM" ZOLT=rah
wait_for "Linux and Processor Details"
sleep 1.2
if screen | grep -q "HELP"; then fail "ZOLT=rah applied the h after the a"; fi

# --- h while verbose is on: help on, verbose off; v then shows both.
run 40 80 "$ZOLT_SEAM" ZOLT=v
wait_row 1 "x Verbose Mode $(rule 64)x"
T send-keys h
wait_row 1 "x HELP $(rule 72)x"
if screen | grep -q "Verbose Mode"; then fail "h left verbose on"; fi
T send-keys v
wait_row 1 "x Verbose Mode $(rule 64)x"
wait_row 7 "x HELP $(rule 72)x"
check "h then v: help rows" "x     h = This help information$(blank 48)x" "$(row 9)"

# --- + and -: the interval never drops below 1 second, and forty doublings
# leave it huge but working, not wrapped round to no wait at all.
clock() { row 0 | grep -oE '[0-9]{2}:[0-9]{2}\.[0-9]{2}'; }
run 24 80 "$ZOLT_SEAM" ZOLT=
wait_for "Refresh="
T send-keys -- ---
sleep 0.3
first=$(clock)
sleep 2.2
[ "$(clock)" != "$first" ] || fail "- at 1 second stopped the passes"
check "- at 1 second: still 1" 1 "$(row 0 | grep -cE 'Refresh= 1secs ')"
T send-keys -- "$(printf '+%.0s' $(seq 40))"
sleep 1.5 # the pass that the keys started
first=$(clock)
sleep 2.5
check "+ forty times: no pass while waiting" "$first" "$(clock)"
sleep 1
T send-keys " " # some 5 seconds after the last pass: the wait ends at once and
# the title shows the seconds that really passed
sleep 1.5
check "refresh time after a cut wait" 1 "$(row 0 | grep -cE 'Refresh= [4-6]secs ')"
T send-keys -- "$(printf -- '-%.0s' $(seq 40))"
sleep 1.5
first=$(clock)
sleep 2.2
[ "$(clock)" != "$first" ] || fail "forty times - did not bring back 1-second passes"
check "back at 1 second" 1 "$(row 0 | grep -cE 'Refresh= 1secs ')"

# --- A resize is redrawn at the new size.
run 24 80 "$ZOLT_SEAM" ZOLT=h
wait_row 23 "mqqqqqqqqqWarning: Some Statistics may not shown$(rule 31)j"
T resize-window -x 100 -y 40
wait_row 39 "m$(rule 98)j"
check "resized: closing rule" "x$(rule 98)x" "$(row 21)"
sleep 1.2 # another pass: nothing is left of the frame at the old size
check "resized: old bottom row" "x$(blank 98)x" "$(row 23)"
check "resized: title corner" 1 "$(row 0 | grep -cE '[0-9]q{21}k$')"
T resize-window -x 60 -y 15
wait_row 14 "mqqqqqqqqqWarning: Some Statistics may not shownqqqqqqqqqqqj"
check "shrunk: help row" "x     key  --- statistics which toggle on/off ---$(blank 10)x" "$(row 2)"
check "shrunk: rows" 15 "$(screen | wc -l)"

# --- A resize during a long wait is drawn at once, not at the next pass.
INTERVAL=30 run 24 80 "$ZOLT_SEAM" ZOLT=h
wait_row 23 "mqqqqqqqqqWarning: Some Statistics may not shown$(rule 31)j"
T resize-window -x 100 -y 40
wait_row 39 "m$(rule 98)j"
check "resized in a long wait: help row" "x     key  --- statistics which toggle on/off ---$(blank 50)x" "$(row 2)"
T send-keys q
ended "resize in a long wait"

# --- b in a run started in black and white brings the colours in.
coloured() { T capture-pane -e -p | grep -c $'\e\[3[1-7]m'; }
ARGS=-b run 24 80 "$ZOLT_SEAM" ZOLT=c TERM=xterm-256color
wait_for "CPU Utilisation"
sleep 1.2
check "-b: no colour" 0 "$(coloured)"
T send-keys b
sleep 2.2
[ "$(coloured)" -gt 0 ] || fail "b after -b shows no colour"
T send-keys q
ended "colour after -b"

# --- A 10 x 20 terminal, and smaller still: no crash, terminal restored.
run 10 20 "$ZOLT_SEAM"
wait_for "lzoltq12a"
T send-keys hrvc
sleep 2.2
T resize-window -x 3 -y 2
sleep 1.5
T resize-window -x 20 -y 10
wait_row 9 "mqqqqqqqqqWarning: S"
check "tiny: verbose heading" "x Verbose Mode qqqqx" "$(row 1)"
T send-keys q
ended "tiny terminal"

finish
