#!/usr/bin/env bash
# The endpoint of the real program: its options and statuses, the serve-only
# mode on 127.0.0.1, and a background recording that serves while bad
# clients hammer it: its snapshots stay on the interval, its memory flat, and
# later scrapes are answered.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/fleet_lib.sh"

command -v curl >/dev/null || { fail "curl is needed (scripts/deps.sh test)"; finish; }
if figures_published; then metrics_code=200; else metrics_code=503; fi

# Refused command lines: status 2 with the reason.
"$ZOLT_BIN" --no-record >out 2>err
check "--no-record alone" "2 zolt: --no-record only serves or pushes: it needs --listen or --push" \
    "$? $(cat err)"
"$ZOLT_BIN" --no-record --listen 1 --web-config "$WORK/none.yml" >out 2>err
check "a web config that cannot be read" \
    "2 zolt: cannot read the web config $WORK/none.yml: No such file or directory" "$? $(cat err)"
printf 'tls_server_config:\n  cert_file: a\n  key_file: b\nhttp_server_config:\n  http2: false\n' >web.yml
"$ZOLT_BIN" --no-record --listen 1 --web-config web.yml >out 2>err
check "a web config zolt does not read" \
    "2 zolt: web config web.yml line 4: 'http_server_config' is not read by zolt (only tls_server_config and basic_auth_users)" \
    "$? $(cat err)"

# An address in use: status 5, said before any recording starts.
port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
print("ready", flush=True); time.sleep(30)' "$port" >held.txt &
holder=$!
for _ in $(seq 50); do grep -q ready held.txt 2>/dev/null && break; sleep 0.1; done
"$ZOLT_BIN" -F inuse.zolt -s 1 -c 2 --listen "$port" >out 2>err
check "an address in use" "5 zolt: cannot listen on 127.0.0.1:$port: Address already in use no file" \
    "$? $(cat err) $([ -e inuse.zolt ] && echo file || echo no file)"
kill "$holder"
wait "$holder" 2>/dev/null

# The serve-only mode: on 127.0.0.1 alone when no address is given.
port=$(free_port)
"$ZOLT_BIN" --no-record --listen "$port" -s 1 -c 4 >out 2>err &
pid=$!
wait_http "http://127.0.0.1:$port/" || fail "--no-record: no answer on 127.0.0.1:$port"
check "--no-record listens on 127.0.0.1 only" "127.0.0.1:$port" \
    "$(ss -Htln "( sport = :$port )" | awk '{ print $4 }')"
check "--no-record: the page" 200 "$(code "http://127.0.0.1:$port/")"
sleep 2.5
check "--no-record: the figures after a pass" "$metrics_code" "$(code "http://127.0.0.1:$port/metrics")"
wait "$pid"
check "--no-record ends after its count, silent" "0 " "$? $(cat out err)"
check "--no-record writes no file" "" "$(ls ./*.zolt 2>/dev/null)"

# Without a wait between passes (-s 0) the clients are served between them.
port=$(free_port)
ZOLTDEBUG=1 "$ZOLT_BIN" -F fast.zolt -s 0 -c 1000000 --listen "$port" >out 2>err &
fast=$!
wait_http "http://127.0.0.1:$port/" 10
check "a recording at -s 0 serves" 200 "$(code "http://127.0.0.1:$port/" -m 5)"
kill -USR2 "$fast"
wait "$fast"

# The interactive screen serves too, and its panels stay whole.
port=$(free_port)
screen_of 1 3 "$ZOLT_BIN" -s 1 -c 6 --listen "$port" >screen.txt &
screen=$!
wait_http "http://127.0.0.1:$port/" 10 || fail "the screen with --listen does not serve"
check "the screen serves its page" 200 "$(code "http://127.0.0.1:$port/")"
sleep 2
check "the screen serves the figures" "$metrics_code" "$(code "http://127.0.0.1:$port/metrics")"
wait "$screen"
checks=$((checks + 1))
grep -q "zolt" screen.txt || fail "the screen with --listen drew no title: $(cat screen.txt)"

# A background recording that serves, under bad clients.
cat >abuse.py <<'EOF'
import socket, sys, threading, time
port = int(sys.argv[1])
def conn():
    s = socket.create_connection(("127.0.0.1", port), timeout=15)
    return s
def scrape():
    s = conn()
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    data = b""
    while True:
        b = s.recv(65536)
        if not b: break
        data += b
    s.close()
    return data.split(b" ", 2)[1] if data else b"none"
mode = sys.argv[2]
if mode == "burst":
    codes = {}
    def many(n):
        for _ in range(n):
            try: c = scrape()
            except OSError: c = b"error"
            codes[c] = codes.get(c, 0) + 1
    ts = [threading.Thread(target=many, args=(50,)) for _ in range(20)]
    for t in ts: t.start()
    for t in ts: t.join()
    print(" ".join("%s:%d" % (k.decode(), v) for k, v in sorted(codes.items())))
elif mode == "idle":
    # Connected without waiting: past the server's limit the kernel holds them.
    held = []
    for _ in range(200):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        held.append(s)
    time.sleep(float(sys.argv[3]))
    print(len(held))
elif mode == "big":
    s = conn()
    try:
        s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n")
    except OSError: pass
    try: print(s.recv(100).split(b" ", 2)[1].decode())
    except (OSError, IndexError): print("closed")
elif mode == "slow":
    s = conn()
    for ch in b"GET /metrics":
        try: s.send(bytes([ch]))
        except OSError: break
        time.sleep(1)
    print("slow done")
elif mode == "garbage":
    s = conn()
    s.sendall(bytes(range(256)) * 64)
    try: print(s.recv(100).split(b" ", 2)[1].decode())
    except (OSError, IndexError): print("closed")
EOF
port=$(free_port)
"$ZOLT_BIN" -F bad.zolt -s 1 -c 40 -p --listen "$port" >pid.txt 2>err
check "recording with --listen starts" "0 " "$? $(cat err)"
child=$(cat pid.txt)
wait_http "http://127.0.0.1:$port/" || fail "the background recording does not serve"
for _ in $(seq 100); do python3 abuse.py "$port" burst >/dev/null 2>&1 && break; done
rss_before=$(awk '/^VmRSS/ { print $2 }' "/proc/$child/status")
python3 abuse.py "$port" big >big.txt 2>&1
python3 abuse.py "$port" garbage >garbage.txt 2>&1
python3 abuse.py "$port" slow >slow.txt 2>&1 &
slow=$!
python3 abuse.py "$port" idle 12 >idle.txt 2>&1 &
idle=$!
wait "$idle" "$slow"
python3 abuse.py "$port" burst >burst.txt 2>&1
check "1,000 scrapes in a burst, after the idle ones have gone" "$metrics_code:1000" "$(cat burst.txt)"
rss_after=$(awk '/^VmRSS/ { print $2 }' "/proc/$child/status")
# A sanitizer build keeps freed memory in quarantine, so its resident set
# grows with any allocation: the figure is checked in the normal build.
if ldd "$ZOLT_BIN" 2>/dev/null | grep -q libasan; then
    echo "memory under bad clients: not checked in the sanitizer build ($rss_before -> $rss_after kB)"
else
    checks=$((checks + 1))
    [ $((rss_after - rss_before)) -lt 4096 ] ||
        fail "memory grew from $rss_before kB to $rss_after kB under bad clients"
fi
echo "memory of the serving recording: $rss_before kB before the bad clients, $rss_after kB after"
check "a request of 1 MB of headers is refused" "431" "$(cat big.txt)"
checks=$((checks + 1))
grep -qx '200' garbage.txt && fail "garbage bytes got a 200"
check "a later scrape succeeds" "200 $metrics_code" \
    "$(code "http://127.0.0.1:$port/") $(code "http://127.0.0.1:$port/metrics")"
wait_gone "$child" 60 || fail "the recording did not end"
check_snapshots "recording that served bad clients" bad.zolt
check "every snapshot written" 40 "$(grep -c '^ZZZZ' bad.zolt)"
check_intervals "recording that served bad clients" bad.zolt 1
finish
