#!/usr/bin/env bash
# Faults between passes: kernel files that vanish, come back, shrink to
# nothing or hold garbage; CPUs that come and go; files rewritten under a run
# that keeps them open (ZOLTBUG1 off) or reopens them (on); a storm of
# terminal sizes; signals at random moments; runs killed outright. Every run
# that ends by itself ends with whole lines and whole snapshots.
. "$(dirname "$0")/lib.sh"
seam_env
export USER=tester

# garbage KIND FILE: text no kernel writes.
garbage() {
    case $1 in
    empty) : >"$2" ;;
    binary) head -c 6000 "$ZOLT_BIN" >"$2" ;;
    numbers) printf 'cpu  %s -5 x 1e999\ncpu0 -9223372036854775808 99999999999999999999999\nintr\nctxt 99999999999999999999\nbtime -\nprocesses 1 2\n' \
        "$(printf '9%.0s' $(seq 400))" >"$2" ;;
    oneline) head -c 100000 /dev/zero | tr '\0' 7 >"$2" ;;
    esac
}

# --- Each file read today vanishes, empties or fills with garbage for one
# pass, then comes back, on a partition whose start had no partition file.
steps=$WORK/steps
good() {
    local n=$1 r=$(( $1 % 2 + 1 ))
    step_file "$steps/$n" proc/stat "power-lpar/stat.$r"
    step_file "$steps/$n" proc/cpuinfo power-lpar/cpuinfo
    step_file "$steps/$n" proc/version power-lpar/version
    step_file "$steps/$n" proc/uptime "modern/uptime.$r"
    step_file "$steps/$n" proc/loadavg "modern/loadavg.$r"
    [ "$n" = 0 ] || step_file "$steps/$n" proc/ppc64/lparcfg "power-lpar/lparcfg.$r"
}
n=0
good 0
for file in stat uptime loadavg ppc64/lparcfg; do
    for kind in vanish empty binary numbers oneline; do
        n=$((n + 1)); good $n
        if [ $kind = vanish ]; then rm "$steps/$n/proc/$file"; else garbage $kind "$steps/$n/proc/$file"; fi
        n=$((n + 1)); good $n
    done
done
mkdir bin && cp "$ZOLT_SEAM" bin/zolt
ZOLT_TEST_STEPS=$steps ZOLTDEBUG=1 timeout 60 ./bin/zolt -F steps.zolt -c $n -s 5 >out 2>err; rc=$?
check "file faults: status" 0 "$rc"
check "file faults: snapshots" "$n" "$(grep -c '^ZZZZ' steps.zolt)"
check_snapshots "file faults" steps.zolt "" '^LPAR$'
# Every pass but the one whose partition file had vanished writes its line.
check "file faults: partition lines" $((n - 1)) "$(grep -c '^LPAR,T' steps.zolt)"
grep -E '^[A-Z_0-9]+,T[0-9]+,' steps.zolt | grep -iE 'nan|inf' | head -3 | while read -r l; do
    fail "file faults: not a number: $l"
done

# --- CPUs go offline and come back, and one more comes than were counted
# at start. The lines per snapshot stay those of the start.
cpu_steps=$WORK/cpu_steps
for n in 0 1 2 3 4 5; do
    r=$(( n % 2 + 1 ))
    step_file "$cpu_steps/$n" proc/stat "modern/stat.$r"
    for f in uptime loadavg; do step_file "$cpu_steps/$n" "proc/$f" "modern/$f.$r"; done
    step_file "$cpu_steps/$n" proc/version modern/version
done
sed -i '/^cpu3 /d' "$cpu_steps/2/proc/stat"
sed -i '/^cpu[0-9]* /d' "$cpu_steps/3/proc/stat"
sed -i '/^cpu14 /a cpu15 10 10 10 10 10 10 10 10 0 0' "$cpu_steps/4/proc/stat"
ZOLT_TEST_STEPS=$cpu_steps ZOLTDEBUG=1 timeout 60 ./bin/zolt -F cpus.zolt -c 6 -s 5 >out 2>err; rc=$?
check "CPUs come and go: status" 0 "$rc"
check "CPUs come and go: CPU lines" 90 "$(grep -c '^CPU[0-9]*,T' cpus.zolt)"
check_snapshots "CPUs come and go" cpus.zolt

# --- Files rewritten between and during passes, under a run that keeps
# them open and one that reopens them, and on the real /proc.
live=$WORK/live
for f in stat uptime loadavg; do step_file "$live" "proc/$f" "modern/$f.1"; done
step_file "$live" proc/version modern/version
step_file "$live" proc/cpuinfo modern/cpuinfo
(
    while :; do
        for kind in empty binary numbers oneline; do
            for f in stat uptime loadavg; do
                garbage $kind "$live/proc/$f.new"; cat "$live/proc/$f.new" >"$live/proc/$f"
                cat "$ZOLT_FIXTURES/modern/$f.2" >"$live/proc/$f"
            done
            rm -f "$live/proc/stat"; sleep 0.01
            cp "$ZOLT_FIXTURES/modern/stat.1" "$live/proc/stat"
        done
    done
) &
writer=$!
for bug in off on; do
    if [ $bug = on ]; then export ZOLTBUG1=1; else unset ZOLTBUG1; fi
    # As many snapshots as asked, however long this machine takes for them.
    ZOLT_ROOT=$live run_snapshots 3000 live-$bug.zolt out err -s 0
    rc=$?
    check "rewritten files, ZOLTBUG1 $bug: status" 0 $rc
    [ $rc = 0 ] || head -20 err >&2
    check "rewritten files, ZOLTBUG1 $bug: snapshots" yes "$([ "$(grep -c '^ZZZZ' live-$bug.zolt)" -ge 3000 ] && echo yes)"
    check_snapshots "rewritten files, ZOLTBUG1 $bug" live-$bug.zolt
    run_snapshots 300 real-$bug.zolt out err -s 0 -N -t
    check "real /proc, ZOLTBUG1 $bug: status" 0 $?
    check "real /proc, ZOLTBUG1 $bug: snapshots" yes "$([ "$(grep -c '^ZZZZ' real-$bug.zolt)" -ge 300 ] && echo yes)"
    check_snapshots "real /proc, ZOLTBUG1 $bug" real-$bug.zolt
done
unset ZOLTBUG1
kill "$writer"; wait "$writer" 2>/dev/null

# --- A storm of terminal sizes down to 2x2 during the display, then a quit
# that leaves the terminal as it was.
sock="zolt-$$-storm"
T() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'T kill-server 2>/dev/null; kill "$writer" 2>/dev/null; rm -rf "$WORK"' EXIT
T new-session -d -x 100 -y 30 \
    "env TERM=vt100 ZOLT=cmkln ZOLT_ROOT='$live' '$ZOLT_BIN' -s 1; echo \$? >'$WORK/storm.rc'; stty -a >'$WORK/storm.stty'; sleep 60"
sleep 1
for size in 100x30 80x24 2x2 3x2 2x3 10x5 1x1 200x60 40x10 2x2 132x43 5x2 2x40 60x2 \
            30x30 2x2 90x20 7x7 2x2 120x50 11x3 3x11 2x2 70x15 25x80 4x4 2x2 100x30; do
    for extra in 0 1; do
        T resize-window -x "${size%x*}" -y $(( ${size#*x} + extra )) 2>/dev/null
        sleep 0.05
    done
done
T resize-window -x 100 -y 30
sleep 1.5
T capture-pane -p >storm.screen
grep -q "zolt" storm.screen || fail "resize storm: no title after the storm: $(head -3 storm.screen)"
T send-keys q
for _ in $(seq 50); do [ -s "$WORK/storm.rc" ] && break; sleep 0.1; done
check "resize storm: status" 0 "$(cat "$WORK/storm.rc" 2>/dev/null)"
grep -q ' echo ' "$WORK/storm.stty" 2>/dev/null && grep -q ' icanon ' "$WORK/storm.stty" ||
    fail "resize storm: the terminal was not restored"
T kill-server 2>/dev/null

# --- Signals at random moments of 100 recordings, 8 at a time: SIGWINCH
# and SIGCHLD go on recording, SIGUSR1, SIGUSR2 and SIGINT end the run; a
# share of runs is killed with SIGKILL instead. Each run lasts at most a few
# seconds.
RANDOM=15
sig_run() {
    local k=$1 delay=$2 others=$3 last=$4 s=$5
    local dir=$WORK/sig/$k
    mkdir -p "$dir" && cd "$dir" || return
    # Every section on: half the runs on the fixture root, half on the real
    # /proc with its processes.
    if [ $((k % 2)) = 0 ]; then
        ZOLT_ROOT=$live ZOLTDEBUG=1 ZOLT_SNAP=/bin/true "$ZOLT_BIN" -F rec.zolt -c 20000 -s "$s" \
            -t -T -N -g "$WORK/storm.groups" >out 2>err &
    else
        ZOLTDEBUG=1 ZOLT_SNAP=/bin/true "$ZOLT_BIN" -F rec.zolt -c 20000 -s "$s" \
            -t -T -N -g "$WORK/storm.groups" >out 2>err &
    fi
    local pid=$!
    for _ in $(seq 100); do [ -e rec.zolt ] && break; sleep 0.02; done
    sleep "$delay"
    for o in $others; do kill -"$o" "$pid" 2>/dev/null; sleep 0.01; done
    kill -"$last" "$pid" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null && echo hung >status
    wait "$pid"; echo "$? $last" >>status
}
for f in meminfo vmstat diskstats net_dev; do step_file "$live" "proc/${f/_//}" "modern/$f.1"; done
step_file "$live" proc/net/rpc/nfs nfs/nfs.1
step_file "$live" proc/net/rpc/nfsd nfs/nfsd.1
step_file "$live" etc/mtab modern/mtab
echo "all sda sdb vda nvme0n1 dm-0 loop0" >"$WORK/storm.groups"
start=$SECONDS
for k in $(seq 100); do
    delay=$(printf '0.%03d' $((RANDOM % 1000)))
    [ $((RANDOM % 3)) = 0 ] && delay=1.$((RANDOM % 10))
    others=""
    for _ in $(seq $((RANDOM % 4))); do
        others="$others $(echo WINCH CHLD USR1 USR2 INT | cut -d' ' -f$((RANDOM % 5 + 1)))"
    done
    last=$(echo USR1 USR2 INT KILL KILL | cut -d' ' -f$((RANDOM % 5 + 1)))
    while [ "$(jobs -rp | wc -l)" -ge 8 ]; do wait -n; done
    sig_run "$k" "$delay" "$others" "$last" $((RANDOM % 4 == 0 ? 1 : 0)) 2>/dev/null &
done
wait
check "signal runs within 60 s" 1 $(( SECONDS - start < 60 ))
killed=0
for k in $(seq 100); do
    read -r rc last <"$WORK/sig/$k/status"
    if [ "$last" = KILL ] && [ "$rc" != 0 ]; then # 0: it had ended by itself
        killed=$((killed + 1))
        check "signal run $k: killed" 137 "$rc"
        check_snapshots "signal run $k (SIGKILL)" "$WORK/sig/$k/rec.zolt" killed '^(TOP|UARG)$'
    else
        check "signal run $k ($last): status" 0 "$rc"
        check_snapshots "signal run $k ($last)" "$WORK/sig/$k/rec.zolt" "" '^(TOP|UARG)$'
    fi
done
echo "signal runs: 100 in $(( SECONDS - start )) s, $killed killed with SIGKILL"
finish
