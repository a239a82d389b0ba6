#!/usr/bin/env bash
# zolt --replay: a recording shown again in the live panels, snapshot by
# snapshot, driven by keys in tmux.
. "$(dirname "$0")/lib.sh"
seam_env

# Roots 0 to 3 of a PowerPC partition with memory, network, disks and
# processes: start-up and pass 1 read the first readings, passes 2 and later
# the second.
machine_roots() {
    local dir=$1 n r
    lpar_roots "$dir" lparcfg
    step_file "$dir/0" proc/ppc64/lparcfg power-lpar/lparcfg.1
    for n in 0 1 2; do
        r=$([ "$n" = 2 ] && echo 2 || echo 1)
        step_file "$dir/$n" proc/meminfo "power-lpar/meminfo.$r"
        step_file "$dir/$n" proc/vmstat "modern/vmstat.$r"
        step_file "$dir/$n" proc/diskstats "modern/diskstats.$r"
        step_file "$dir/$n" proc/partitions modern/partitions
        step_file "$dir/$n" proc/net/dev "network/net_dev.$((r + 1))"
        for res in cpu memory io irq; do
            step_file "$dir/$n" "proc/pressure/$res" "pressure/$res.$((n + 1))"
        done
        cp -r "$ZOLT_FIXTURES/procs/." "$dir/$n/proc/"
    done
    # Root 3, read by pass 3, is root 2 but for its processes: over the 5 s
    # from pass 2 one takes 250 user ticks, another 25 user and 25 system
    # ticks with 100 minor faults.
    cp -r "$dir/2" "$dir/3"
    add_ticks "$dir/3/proc/27989/stat" 0 250 0
    add_ticks "$dir/3/proc/27984/stat" 100 25 25
}

# Adds to the minor faults and the user and kernel ticks of a process (stat
# fields 10, 14 and 15, counted after the last ") " that ends the name).
add_ticks() { # stat-file minflt-add utime-add stime-add
    awk -v m="$2" -v u="$3" -v s="$4" '{
        i = 0; for (k = 1; k <= length($0); k++) if (substr($0, k, 2) == ") ") i = k
        head = substr($0, 1, i + 1); n = split(substr($0, i + 2), f, " ")
        f[8] += m; f[12] += u; f[13] += s
        line = head f[1]; for (k = 2; k <= n; k++) line = line " " f[k]; print line
    }' "$1" >"$1.new" && mv "$1.new" "$1"
}

# A terminal of its own, 100 columns and ROWS rows; the session runs COMMAND.
term_start() { # socket rows command...
    local sock=$1 rows=$2
    shift 2
    tmux -L "$sock" -f /dev/null new-session -d -x 100 -y "$rows" \
        "env TERM=vt100 $*; tmux -L $sock wait-for -S done; sleep 60"
}
term_screen() { tmux -L "$1" capture-pane -p; }
term_end() { tmux -L "$1" kill-server 2>/dev/null; }
# Sends keys, then waits until the screen shows TEXT (or 10 s have gone).
term_keys_until() { # socket keys text
    local i
    [ -n "$2" ] && tmux -L "$1" send-keys -l "$2"
    for i in $(seq 100); do
        term_screen "$1" | grep -qF -- "$3" && return 0
        sleep 0.1
    done
    return 1
}
# The screen once it has stopped changing: a large one reaches the terminal
# in pieces, the title bar first.
term_settled() {
    local before now i
    before=$(term_screen "$1")
    for i in $(seq 50); do
        sleep 0.2
        now=$(term_screen "$1")
        [ "$now" = "$before" ] && break
        before=$now
    done
    printf '%s\n' "$now"
}
# The whole screen of a replay after KEYS, once its title says WAIT_FOR.
replay_screen() { # file rows keys wait-for [ZOLT keys]
    local sock="zr-$$-$RANDOM"
    term_start "$sock" "$2" "ZOLT=${5:-cmkn}" "$ZOLT_BIN" --replay "$1"
    term_keys_until "$sock" "" "replay" || fail "replay of $1 did not start"
    term_keys_until "$sock" "$3" "$4" || fail "replay of $1 did not reach: $4"
    term_settled "$sock"
    tmux -L "$sock" send-keys q
    term_end "$sock"
}

machine_roots "$WORK/roots"
ZOLTDEBUG=1 ZOLT_TEST_STEPS="$WORK/roots" "$ZOLT_SEAM" -F rec.zolt -s 5 -c 3 -t >/dev/null 2>&1 ||
    fail "the recording on the fixture roots failed"

# The round trip: pass 3 drawn live on the same roots, and snapshot T0003 of
# the recording replayed, are the same screen but for the title bar and what
# a recording does not hold: the memory panel's Dirty and Slab rows; the
# kernel panel's interrupts, load and times since boot (all but the first
# 29 columns of its rows 2 and 3 and the first 16 of row 4); the order of the
# interfaces in the reading (the network rows are compared sorted); and the
# network error counters (that panel and the blank rows it leaves below);
# the requests in flight of each disk (the last figure of its stats row);
# the processes read and each one's library pages (the Procs= count and
# the sixth figure of a process row).
comparable() {
    local n='[-0-9.]+ +'
    awk -v row="^x +[^ ]+ +$n$n$n$n$n$n$n${n}x\$" '
        NR == 1 || /^x Dirty  =|^x Slab   =/ { next }
        /^x (ContextSwitch|Forks) / { print substr($0, 1, 29); next }
        /^x Interrupts / { print substr($0, 1, 16); next }
        /InFlight/ { stats = 1 }
        stats && /KB\/s +[0-9?]+ +x$/ { sub(/ +[0-9?]+ +x$/, ""); print; next }
        /Network Error Counters/ { errors = 1 }
        errors && /^m/ { errors = 0 }
        errors || /^x +x$/ || /^xq+x$/ { next }
        $0 ~ row { rows[++n] = $0; next }
        /Top Processes/ { sub(/Procs=[0-9?]+/, "Procs="); sub(/q+x$/, "x") }
        /Top Processes/ { top = 1 }
        top && /^x +[0-9]+ +[0-9.]+ / { $8 = "-" }
        { print }
        END { for (i = 1; i <= n; i++) print rows[i] | "sort" }' "$1"
}
round_trip() { # ZOLT keys, texts the compared screen shows... (PASS: the pass, 3)
    local sock="zl-$$-$RANDOM" pass=${PASS:-3} keys=$1 text
    shift
    ZOLT_TEST_STEPS="$WORK/roots" term_start "$sock" 60 "ZOLT=$keys" "$ZOLT_SEAM" -s 5 -c "$pass"
    timeout 20 tmux -L "$sock" wait-for done
    term_screen "$sock" >"live-$keys"
    term_end "$sock"
    replay_screen rec.zolt 60 "$(printf '>%.0s' $(seq 2 "$pass"))" "T000$pass" "$keys" >"replayed-$keys"
    comparable "live-$keys" >"live-$keys.cmp"
    comparable "replayed-$keys" >"replayed-$keys.cmp"
    check_file "keys $keys: replayed T000$pass is the live pass $pass" "live-$keys.cmp" "replayed-$keys.cmp"
    for text in "$@"; do
        grep -qF -- "$text" "live-$keys.cmp" || fail "keys $keys: the compared screen shows no $text"
    done
}
recs="$ZOLT_FIXTURES/recordings"

# The title bar: the snapshot's recorded date, time and tag, "replay", and
# the precise time where the recording has its ZZZT line.
title=$(replay_screen "$recs/lpar.zolt" 20 ">" "T0002" c | head -1)
check "title without ZZZT" "lzolt 12a replay alpha T0002 05-MAR-2008 14:05:06 2/3 paused" \
    "$(printf '%s' "$title" | grep -o '^.*paused')"
title=$(replay_screen rec.zolt 20 "" "T0001" c | head -1)
check "title with ZZZT" "lzolt 12a replay alpha T0001 05-MAR-2008 14:05:01 (UTC 14:05:01.000000) 1/3 paused" \
    "$(printf '%s' "$title" | grep -o '^.*paused')"

# Past both ends: back from the first stays there, on from the last too.
check "back from the first" "T0001 (first)" \
    "$(replay_screen "$recs/lpar.zolt" 20 "<" "(first)" c | head -1 | grep -o 'T0001.*(first)' | sed 's/ 05-.*paused//')"
check "on from the last" "T0003 (last)" \
    "$(replay_screen "$recs/lpar.zolt" 20 "e>>" "(last)" c | head -1 | grep -o 'T0003.*(last)' | sed 's/ 05-.*paused//')"
check "a hundred on from the first" "T0003" \
    "$(replay_screen "$recs/lpar.zolt" 20 "}" "(last)" c | head -1 | grep -o 'T000[0-9]')"
check "ten back from the last" "T0001" \
    "$(replay_screen "$recs/lpar.zolt" 20 "e[" "(first)" c | head -1 | grep -o 'T000[0-9]')"

# A time between two snapshots (14:05:06 and 14:05:11) shows the earlier.
check "a time between two snapshots" "T0002" \
    "$(replay_screen "$recs/lpar.zolt" 20 "/14:05:08"$'\r' "2/3" c | head -1 | grep -o 'T000[0-9]')"
check "a time before the first" "T0001" \
    "$(replay_screen "$recs/lpar.zolt" 20 "e/14:04"$'\r' "1/3" c | head -1 | grep -o 'T000[0-9]')"

# Play at ten times the pace (0.5 s a snapshot) runs to the last and stops
# there; stopped at once, the first stays shown.
check "played to the end" "T0003 05-MAR-2008 14:05:11 3/3 paused" \
    "$(replay_screen "$recs/lpar.zolt" 20 "W" "3/3 paused" c | head -1 | grep -o 'T0003.*paused')"
sock="zp-$$-$RANDOM"
term_start "$sock" 20 "ZOLT=c" "$ZOLT_BIN" --replay "$recs/lpar.zolt"
term_keys_until "$sock" "" "1/3 paused" || fail "the replay did not start"
term_keys_until "$sock" "ws" "1/3 paused" || fail "play and stop"
sleep 1.5 # three snapshots' worth at ten times, and more than one at the pace
check "stopped at once" "1/3 paused" "$(term_screen "$sock" | head -1 | grep -o '1/3 paused')"
term_keys_until "$sock" "z" "3/3 paused" || fail "playing at a hundred times did not reach the last"
tmux -L "$sock" send-keys q
term_end "$sock"

# A file cut in the middle of a snapshot, within a line or at a line end:
# the last whole snapshot is the end, and the title says so.
head -c "$(grep -b '^CPU05,T0003' "$recs/lpar.zolt" | cut -d: -f1)" "$recs/lpar.zolt" >cut-line.zolt
printf 'MEM,T0003,40' >>cut-line.zolt
grep -B1000 -m1 '^CPU05,T0003' "$recs/lpar.zolt" | head -n -1 >cut-end.zolt
for f in cut-line cut-end; do
    check "$f: the last whole snapshot" "T0002 05-MAR-2008 14:05:06 2/2 paused (last) (the next was cut short)" \
        "$(replay_screen $f.zolt 20 "e>" "2/2" c | head -1 | grep -o 'T0002.*short)')"
done

# A host name from the file is data: its control bytes reach no terminal.
{ printf 'AAA,host,ev\033[2Jil\n'; sed -n '/^ZZZZ,T0001/,$p' "$recs/lpar.zolt"; } >host.zolt
check "the host name cleaned" 1 \
    "$(replay_screen host.zolt 20 "" "T0001" m | head -1 | grep -c 'replay ev_\[2Jil T0001')"

# A sorted file replays as the file as written.
sort "$recs/lpar.zolt" >sorted.zolt
replay_screen "$recs/lpar.zolt" 60 ">" "T0002" cmknDt >as-written
replay_screen sorted.zolt 60 ">" "T0002" cmknDt >sorted
check_file "a sorted file" as-written sorted
# Lines of no known kind are skipped.
awk '{ print } /^ZZZZ,T0002/ { print "FOO,T0002,1,2,3"; print "not a line of zolt"; print "" }' \
    "$recs/lpar.zolt" >unknown.zolt
replay_screen unknown.zolt 60 ">" "T0002" cmknDt >unknown
check_file "unknown lines" as-written unknown
grep -q " 27989 " sorted || fail "the sorted file's screen shows no process"

# No snapshot, or none whole: a clear message and status 6.
grep -v '^ZZZ' "$recs/lpar.zolt" >no-snapshot.zolt
for f in no-snapshot.zolt /dev/null; do
    "$ZOLT_BIN" --replay "$f" >out 2>err
    check "$f: status" 6 "$?"
    check "$f: message" "zolt: $f holds no whole snapshot to replay" "$(cat err)"
done
"$ZOLT_BIN" --replay "$WORK/none.zolt" >out 2>err
check "a file that is not there: status" 6 "$?"
check "a file that is not there: message" \
    "zolt: cannot read the recording $WORK/none.zolt: No such file or directory" "$(cat err)"
"$ZOLT_BIN" --replay "$WORK" 2>err
check "a directory: status" 6 "$?"
for opt in -f "-F x.zolt" -R -x -X -z; do
    # shellcheck disable=SC2086 # the option and its value are two words
    "$ZOLT_BIN" $opt --replay rec.zolt >out 2>err
    check "$opt with --replay: status" 2 "$?"
    check "$opt with --replay: message" \
        "zolt: --replay shows a recording and cannot be given with ${opt%% *}" "$(cat err)"
done
[ -e x.zolt ] && fail "-F with --replay made a file"

# Each panel's figures of a chosen snapshot are those of its recorded lines.
# 256 CPUs at T0002 (the panel holds the first 253, as it does live):
# number, user, system, wait and idle of each row; and the average row.
replay_screen "$recs/big-smp.zolt" 270 ">" "T0002" c >smp
awk -F'|' '/^x *[0-9]+ +[-0-9.]+ +[-0-9.]+ +[-0-9.]+ +[-0-9.]+\|/ { sub(/^x/, "", $1); split($1, a, " "); print a[1], a[2], a[3], a[4], a[5] }' \
    smp >smp-rows
awk -F, '$1 ~ /^CPU[0-9]+$/ && $2 == "T0002" { printf "%d %.1f %.1f %.1f %.1f\n", substr($1, 4), $3, $4, $5, $6 }' \
    "$recs/big-smp.zolt" | head -253 >smp-lines
check "253 CPU rows" 253 "$(wc -l <smp-rows)"
check_file "the CPU rows of T0002 are its CPU lines" smp-lines smp-rows
check "the average row is CPU_ALL" \
    "$(awk -F, '$1 == "CPU_ALL" && $2 == "T0002" { printf "Avg%5.1f %5.1f %5.1f  %5.1f", $3, $4, $5, $6 }' "$recs/lpar.zolt")" \
    "$(replay_screen "$recs/lpar.zolt" 20 ">" "T0002" c | grep -o 'Avg[ 0-9.]*[0-9]')"

# 300 disks at T0002 (the panel holds the first 254): name, busy, read,
# write, transfers and block size; and the disk groups' rows.
replay_screen "$recs/disks300.zolt" 280 ">" "T0002" D >disks
awk '/^x *sd[a-z]+ / { sub(/^x/, ""); printf "%s %s %s %s %s %s\n", $1, $2, $3, $4, $5, $6 }' disks >disk-rows
awk -F, '
    $2 ~ /^T/ && $2 != "T0002" { next }
    $1 ~ /^DISK(BUSY|READ|WRITE|XFER|BSIZE)[0-9]*$/ {
        kind = $1; sub(/[0-9]+$/, "", kind)
        if ($2 !~ /^T/) { for (i = 3; i <= NF; i++) name[kind, ++cols[kind]] = $i; next }
        for (i = 3; i <= NF; i++) v[kind, ++at[kind]] = $i
    }
    END { for (c = 1; c <= 254; c++)
        printf "%s %.0f%% %.1f %.1fKB/s %.1f %.1fKB\n", name["DISKBUSY", c], v["DISKBUSY", c],
            v["DISKREAD", c], v["DISKWRITE", c], v["DISKXFER", c], v["DISKBSIZE", c] }' \
    "$recs/disks300.zolt" >disk-lines
check "254 disk rows" 254 "$(wc -l <disk-rows)"
check_file "the disk rows of T0002 are its DISK lines" disk-lines disk-rows
replay_screen "$recs/disks300.zolt" 30 ">" "T0002" g >groups
awk '/^x (first|rest|all) / { sub(/^x/, ""); print $1, $2, $3, $4 }' groups >group-rows
awk -F, '$1 == "DGBUSY" && $2 == "T0002" { b1 = $3; b2 = $4; b3 = $5 }
    $1 == "DGREAD" && $2 == "T0002" { r1 = $3; r2 = $4; r3 = $5 }
    END { printf "first 10 %.1f%% %.1f|\nrest 290 %.1f%% %.1f|\nall 300 %.1f%% %.1f|\n", b1, r1, b2, r2, b3, r3 }' \
    "$recs/disks300.zolt" | sed 's/| *$/|/' >group-lines
sed -i 's/|.*/|/' group-rows
check "3 disk group rows" 3 "$(wc -l <group-rows)"
check_file "the disk group rows of T0002 are its DG lines" group-lines group-rows

# The argument view at T0002: each process's command line from its UARG line.
replay_screen "$recs/lpar.zolt" 20 ">" "T0002" u >args
check "the argument view" \
    "27989  50.0    1792 sh -c while :; do :; done
27984  10.0    1888 /usr/bin/python3 /srv/app/my prog.py --queues=high,low --name \"w1\"
27985   1.0    1784 ./bad) R 9 (x" \
    "$(awk '/^x +279[0-9][0-9] / { sub(/^x +/, ""); sub(/ +x$/, ""); print }' args)"
replay_screen "$recs/big-smp.zolt" 20 "" "T0001" u >no-args
check "without TOP lines, one line says so" 1 \
    "$(grep -c 'top processes .*no TOP lines in this recording' no-args)"
replay_screen "$recs/ticks.zolt" 20 "" "T0001" c >no-shares
check "raw ticks only, one line says so" 1 \
    "$(grep -c 'CPU utilisation .*raw ticks only: press Z' no-shares)"
replay_screen "$recs/lpar.zolt" 20 "" "T0001" Z >no-ticks
check "no raw ticks, one line says so" 1 "$(grep -c 'CPU utilisation .*no raw ticks' no-ticks)"
replay_screen "$recs/lpar.zolt" 30 "" "T0001" r >no-details
check "the resources panel says it is not shown" 1 \
    "$(grep -c "resources .*not shown here" no-details)"

# NFS at T0002: each version 3 operation's client and server calls a second
# (recorded as whole numbers); the filesystems' share used.
replay_screen "$recs/lpar.zolt" 45 ">" "T0002" Nj >nfs
awk '/^x +[a-z]+ +[0-9.]+ +[0-9.]+ +[a-z]+ +[0-9.]+ +[0-9.]+ +x$/ { print $5, $6, $7 }
     /^x +V[23] Totals +[0-9.]+ +[0-9.]+ +[a-z]+ / { print $6, $7, $8 }
     /^x +[a-z]+ +[0-9.]+ +[0-9.]+ +x$/ { print $2, $3, $4 }' nfs >nfs-rows
awk -F, '$2 == "NFSCLIV3" || $1 == "NFSCLIV3" && $2 !~ /^T/ { for (i = 3; i <= NF; i++) name[i] = $i }
    $1 == "NFSCLIV3" && $2 == "T0002" { for (i = 3; i <= NF; i++) c[i] = $i; n = NF }
    $1 == "NFSSVRV3" && $2 == "T0002" { for (i = 3; i <= NF; i++) s[i] = $i }
    END { for (i = 3; i <= n; i++) printf "%s %.1f %.1f\n", name[i], c[i], s[i] }' \
    "$recs/lpar.zolt" >nfs-lines
check "22 NFS version 3 rows" 22 "$(wc -l <nfs-rows)"
check_file "the NFS rows of T0002 are its NFS lines" nfs-lines nfs-rows
check "the filesystem's share used" \
    "$(awk -F, '$1 == "JFSFILE" && $2 == "T0002" { printf "? nan nan %.1f ? /", $5 }' "$recs/lpar.zolt")" \
    "$(awk '/^x\? / { sub(/^x/, ""); print $1, $2, $3, $4, $5, $6 }' nfs)"

# The help panel lists the replay keys; a resized terminal is drawn again at
# its new size, as the live screen is.
check "the help panel lists the replay keys" 1 \
    "$(replay_screen "$recs/lpar.zolt" 45 "" "T0001" h | grep -c '> and < = one snapshot on or back')"
sock="zw-$$-$RANDOM"
term_start "$sock" 20 "ZOLT=m" "$ZOLT_BIN" --replay "$recs/lpar.zolt"
term_keys_until "$sock" ">" "2/3" || fail "the replay to resize did not start"
tmux -L "$sock" resize-window -x 90 -y 16 2>/dev/null || tmux -L "$sock" resize-pane -x 90 -y 16
for i in $(seq 50); do
    [ "$(term_screen "$sock" | head -1 | cut -c90)" = k ] && break
    sleep 0.1
done
check "resized: the border at the new width" k "$(term_screen "$sock" | head -1 | cut -c90)"
check "resized: the snapshot kept" 1 "$(term_screen "$sock" | head -1 | grep -c 'T0002')"
check "resized: the memory panel drawn" 1 "$(term_screen "$sock" | grep -c 'Memory Stats')"
tmux -L "$sock" send-keys q
term_end "$sock"

round_trip cmkn "CPU Utilisation" "Memory Stats" "Kernel Stats" " eth0 "
round_trip lD "Disk I/O"
round_trip do "Disk %Busy Map"
round_trip t. "Top Processes" " 27989 " " 27984 "
round_trip VL "Virtual-Memory" "Large (Huge) Page Stats" "pgpgin"
round_trip p "LPAR Stats" "SerialNumber" "purr field always zero"
round_trip P "Pressure Stall Information" "memory"
PASS=2 round_trip P "Pressure Stall Information" "io"
PASS=2 round_trip p "LPAR Stats" "SerialNumber" "Physical CPU use"

finish
