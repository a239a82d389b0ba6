#!/usr/bin/env bash
# --push into a real InfluxDB 1.x, started here on 127.0.0.1 with a private
# data directory: the points queried back equal the recording's; a store
# stopped mid-run loses only what the queue's limit says, and the recording's
# snapshots stay on the interval.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/fleet_lib.sh"

if ! command -v influxd >/dev/null; then
    echo "influxd is not installed (scripts/deps.sh test installs influxdb): skipped"
    exit 77
fi
command -v curl >/dev/null || { fail "curl is needed (scripts/deps.sh test)"; finish; }

http_port=$(free_port)
rpc_port=$(free_port)
mkdir -p influx
cat >influx/influxdb.conf <<EOF
reporting-disabled = true
bind-address = "127.0.0.1:$rpc_port"
[meta]
  dir = "$WORK/influx/meta"
[data]
  dir = "$WORK/influx/data"
  wal-dir = "$WORK/influx/wal"
  query-log-enabled = false
[http]
  enabled = true
  bind-address = "127.0.0.1:$http_port"
  log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
EOF
store=http://127.0.0.1:$http_port
influx_pid=
start_store() {
    influxd -config influx/influxdb.conf >>influx/log 2>&1 &
    influx_pid=$!
    local i
    for i in $(seq 100); do
        [ "$(code "$store/ping")" = 204 ] && return 0
        sleep 0.1
    done
    fail "influxd did not start: $(tail -5 influx/log)"
    finish
}
stop_store() {
    kill "$influx_pid" 2>/dev/null
    wait "$influx_pid" 2>/dev/null
}
trap 'stop_store; rm -rf "$WORK"' EXIT
start_store
curl -s -XPOST "$store/query" --data-urlencode "q=CREATE DATABASE zolt" >/dev/null

# Every point of a database, one line each in line protocol with ns times,
# tags sorted: what the store holds, comparable with zolt-report's export.
cat >points.py <<'EOF'
import json, sys, urllib.parse, urllib.request
store, db = sys.argv[1], sys.argv[2]
def q(text):
    url = store + "/query?" + urllib.parse.urlencode({"db": db, "q": text, "epoch": "ns"})
    return json.load(urllib.request.urlopen(url))["results"][0].get("series", [])
for m in q("SHOW MEASUREMENTS"):
    for (name,) in m["values"]:
        tags = [t for (t,) in q('SHOW TAG KEYS FROM "%s"' % name)[0]["values"]] if q('SHOW TAG KEYS FROM "%s"' % name) else []
        for s in q('SELECT * FROM "%s"' % name):
            cols = s["columns"]
            for row in s["values"]:
                tv = sorted((c, v) for c, v in zip(cols, row) if c in tags and v is not None)
                fv = sorted((c, v) for c, v in zip(cols, row) if c not in tags and c != "time" and v is not None)
                print(json.dumps([name, tv, fv, row[0]]))
EOF
# The same from a line protocol text (zolt-report's export).
cat >lines.py <<'EOF'
import json, re, sys
def split(s, sep):
    out, cur, i, quoted = [], "", 0, False
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s): cur += s[i + 1]; i += 2; continue
        if c == '"': quoted = not quoted
        if c == sep and not quoted: out.append(cur); cur = ""
        else: cur += c
        i += 1
    out.append(cur)
    return out
def value(v):
    if v.startswith('"'): return v[1:-1]
    if v.endswith("i"): return int(v[:-1])
    if v in ("t", "true", "T"): return True
    if v in ("f", "false", "F"): return False
    return float(v)
for line in open(sys.argv[1]):
    line = line.rstrip("\n")
    if not line or line.startswith("#"): continue
    head, fields, ts = split(line, " ")
    parts = split(head, ",")
    tv = sorted(tuple(split(p, "=")) for p in parts[1:])
    fv = sorted((k, value(v)) for k, v in (split(f, "=") for f in split(fields, ",")))
    print(json.dumps([parts[0], [list(t) for t in tv], [list(f) for f in fv], int(ts)]))
EOF
# compare.py STORE-POINTS EXPORT-POINTS: each exported point is in the store
# with the same fields (to the recording's rounding) but the first
# snapshot's placeholder zeros, and the store holds no other; prints "ok N"
# or what differs.
cat >compare.py <<'EOF'
import json, sys
def load(f):
    return {json.dumps(p[:2] + [p[3]]): dict((k, v) for k, v in p[2]) for p in map(json.loads, open(f))}
got, want = load(sys.argv[1]), load(sys.argv[2])
# The first snapshot has no rates yet: where its line holds a 0 in place of
# one, nothing is pushed (a figure that does not exist is absent, not 0).
first = min(json.loads(k)[2] for k in want)
bad = []
for k, fields in want.items():
    if k not in got: bad.append("missing " + k); continue
    for f, v in fields.items():
        g = got[k].get(f)
        if g is None and v == 0 and json.loads(k)[2] == first:
            continue
        if isinstance(v, float) or isinstance(g, float):
            if g is None or abs(g - v) > 1e-9 + 0.005 * abs(v) + (52 if "bytes" in f else 0.0011):
                bad.append("%s %s: %r, recorded %r" % (k, f, g, v))
        elif g != v:
            bad.append("%s %s: %r, recorded %r" % (k, f, g, v))
for k in got:
    if k not in want: bad.append("extra " + k)
print("ok %d" % len(want) if not bad else "\n".join(bad[:10]))
EOF

if ! figures_published; then
    # The store and its queries work; the points themselves come from the
    # sections' metrics writers, which this tree does not have yet.
    check "the store takes a point" 204 \
        "$(curl -s -o /dev/null -w '%{http_code}' -XPOST "$store/write?db=zolt" --data-binary 'probe,host=a value=1 1000000000')"
    python3 points.py "$store" zolt >got.txt
    printf 'probe,host=a value=1 1000000000\n' >probe.lp
    python3 lines.py probe.lp >want.txt
    check "the point queried back" "ok 1" "$(python3 compare.py got.txt want.txt)"
    echo "the live figures are not published in this tree: the points of a run are not compared"
    finish
fi

# A run pushed whole.
ZOLTDEBUG=1 "$ZOLT_BIN" -F whole.zolt -s 1 -c 8 --push "$store/write?db=zolt" >out 2>err
check "a pushed recording ends well, silent" "0 " "$? $(cat out err)"
sleep 1
python3 points.py "$store" zolt >got.txt
"$ZOLT_REPORT" --export influx whole.zolt >whole.lp
python3 lines.py whole.lp >want.txt
check "the points queried back equal the recording's" "ok $(wc -l <want.txt)" \
    "$(python3 compare.py got.txt want.txt)"
check_intervals "pushed recording" whole.zolt 1

# The store stopped for about 12 passes with a queue of 5: the oldest of the
# passes it missed are dropped, the rest arrive when it is back.
curl -s -XPOST "$store/query" --data-urlencode "q=CREATE DATABASE down" >/dev/null
ZOLTDEBUG=1 "$ZOLT_BIN" -F down.zolt -s 1 -c 28 --push "$store/write?db=down" --push-queue 5 \
    >out 2>err &
zolt=$!
sleep 6
stop_store
sleep 12
start_store
wait "$zolt"
check "the recording ends well while its store was away" 0 "$?"
sleep 1
dropped=$(sed -n 's/.* again; \([0-9]*\) passes were dropped while it did not answer$/\1/p' err)
check "the store's absence and return are said once each" \
    "1 1" "$(grep -c ': cannot push to ' err) $(grep -c ' again; ' err)"
python3 points.py "$store" down >got.txt
"$ZOLT_REPORT" --export influx down.zolt >down.lp
python3 lines.py down.lp >want.txt
# The passes the store lacks: their times, in recording order.
lost=$(python3 - got.txt want.txt <<'EOF'
import json, sys
got = {json.loads(l)[3] for l in open(sys.argv[1])}
want = sorted({json.loads(l)[3] for l in open(sys.argv[2])})
missing = [i for i, t in enumerate(want) if t not in got]
if not missing:
    print(0, "none")
else:
    run = missing == list(range(missing[0], missing[0] + len(missing)))
    print(len(missing), "consecutive" if run else "scattered")
EOF
)
check "only the dropped passes are lost, one stretch of them" "$dropped consecutive" "$lost"
checks=$((checks + 1))
[ "${dropped:-0}" -ge 5 ] || fail "only ${dropped:-no} passes dropped in about 12 s away with a queue of 5"
echo "store away for 12 s with a queue of 5: $dropped passes dropped"
check_intervals "recording whose store was away" down.zolt 1

# A store that takes connections and never answers: the snapshots keep
# their interval, and the silence is said once.
hang_port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(64)
held = []
while True:
    c, _ = s.accept(); held.append(c)' "$hang_port" &
hang=$!
sleep 0.5
ZOLTDEBUG=1 "$ZOLT_BIN" -F hang.zolt -s 1 -c 15 --push "http://127.0.0.1:$hang_port/write?db=x" \
    --push-queue 100 >out 2>err
check "a store that never answers: the recording ends well, the silence said once" \
    "0 zolt: cannot push to http://127.0.0.1:$hang_port/write?db=x: no answer within 10 s; up to 100 passes are kept, then the oldest are dropped" \
    "$? $(cat err)"
kill "$hang"
check_snapshots "recording whose store never answers" hang.zolt
check_intervals "recording whose store never answers" hang.zolt 1
finish
