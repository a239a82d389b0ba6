#!/usr/bin/env bash
# Traffic this test makes over loopback, seen by a recording of this machine:
# a bounded transfer to a listener on 127.0.0.1 shows in the lo columns of
# the NET lines within 10 % of the bytes sent, and agrees within 10 % with
# `sar -n DEV 1` run over the same seconds.
. "$(dirname "$0")/lib.sh"
command -v sar >/dev/null || { fail "sar is needed"; finish; }
command -v perl >/dev/null || { fail "perl is needed for the listener"; finish; }
bytes=$((64 * 1024 * 1024))

# wait_for FILE PATTERN: up to 30 s for the pattern to show in the file.
wait_for() {
    for _ in $(seq 300); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no '$2' in $1"
    return 1
}

# The listener counts what it receives and prints it at the end of the stream.
timeout 60 perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1,
                                  ReuseAddr => 1) or die "listen: $!";
    open(my $f, ">", "port.tmp") or die; print $f $s->sockport, "\n"; close $f;
    rename "port.tmp", "port";
    my $c = $s->accept or die "accept: $!";
    my ($n, $buf) = (0, "");
    while (my $r = sysread($c, $buf, 1 << 20)) { $n += $r }
    print "$n\n";' >received 2>listener.err &
listener=$!
wait_for port .

# The transfer starts once pass 2 has taken its reading, so it falls inside
# the 1-second intervals of the later passes, and inside sar's first second.
ZOLTDEBUG=1 "$ZOLT_BIN" -F out.zolt -c 7 -s 1 >/dev/null 2>zolt.err &
zolt=$!
wait_for out.zolt '^NET,T0002,'
S_TIME_FORMAT=ISO sar -n DEV 1 4 >sar.txt 2>sar.err &
sar=$!
# sar prints its heading as its data collector starts, however long a loaded
# machine takes to start it; its first reading follows at once.
wait_for sar.txt '^Linux'
sleep 0.3
timeout 30 head -c "$bytes" /dev/zero >"/dev/tcp/127.0.0.1/$(cat port)"
check "sender status" 0 $?
wait "$listener"
check "listener status" 0 $?
check "bytes received" "$bytes" "$(cat received)"
wait "$sar"
check "sar status" 0 $?
wait "$zolt"
check "zolt status" 0 $?
check "nothing on zolt's standard error" "" "$(cat zolt.err)"

# KB that went through lo by the recording: its read and write rates over the
# 1-second intervals of passes 3 to 7.
zolt_kb() { # read|write
    awk -F, -v want="lo-$1-KB/s" '
        /^NET,Network I\/O/ { for (i = 3; i <= NF; i++) if ($i == want) col = i; next }
        /^NET,T000[3-7],/ { sum += $col }
        END { if (col) printf "%.0f\n", sum }' out.zolt
}
# ... and by sar, from its lines of one second each (not its averages).
sar_kb() { # rxkB/s|txkB/s
    awk -v want="$1" '
        $2 == "IFACE" { for (i = 1; i <= NF; i++) { if ($i == "IFACE") ic = i; if ($i == want) c = i }; next }
        c && $1 ~ /^[0-9][0-9]:/ && $ic == "lo" { sum += $c }
        END { printf "%.0f\n", sum }' sar.txt
}
# within A B PERCENT: 1 when A is within PERCENT % of B.
within() { awk -v a="$1" -v b="$2" -v pc="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; print (b > 0 && d <= b * pc / 100) ? 1 : 0 }'; }

sent=$((bytes / 1024))
read_kb=$(zolt_kb read) write_kb=$(zolt_kb write)
sar_rx=$(sar_kb rxkB/s) sar_tx=$(sar_kb txkB/s)
echo "sent ${sent} KB; NET lo read ${read_kb} KB, write ${write_kb} KB; sar lo rx ${sar_rx} KB, tx ${sar_tx} KB"
check "lo read within 10 % of the bytes sent ($read_kb KB of $sent KB)" 1 "$(within "$read_kb" "$sent" 10)"
check "lo write within 10 % of the bytes sent ($write_kb KB of $sent KB)" 1 "$(within "$write_kb" "$sent" 10)"
check "sar saw the transfer ($sar_rx KB of $sent KB)" 1 "$(within "$sar_rx" "$sent" 10)"
check "lo read agrees with sar ($read_kb KB, sar $sar_rx KB)" 1 "$(within "$read_kb" "$sar_rx" 10)"
check "lo write agrees with sar ($write_kb KB, sar $sar_tx KB)" 1 "$(within "$write_kb" "$sar_tx" 10)"
finish
