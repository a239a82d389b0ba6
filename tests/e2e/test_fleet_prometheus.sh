#!/usr/bin/env bash
# A real Prometheus, started here on 127.0.0.1 with a generated config and a
# private data directory, scrapes a small fleet of three recording zolts for
# about a minute: one on this machine's /proc, two on fixture data roots that
# step from one reading to the next during the run. Every scrape succeeds
# (up is 1 throughout), promtool finds nothing to say of a scrape, and the
# CPU, disk and network series queried back from Prometheus' HTTP API agree
# with the same instances' recordings of the same passes.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/fleet_lib.sh"

if ! command -v prometheus >/dev/null || ! command -v promtool >/dev/null; then
    echo "prometheus is not installed (scripts/deps.sh test installs it): skipped"
    exit 77
fi
command -v curl >/dev/null || { fail "curl is needed (scripts/deps.sh test)"; finish; }
if ! figures_published; then
    # Without the sections' metrics writers /metrics answers 503: Prometheus
    # would mark every target down.
    echo "the live figures are not published in this tree: skipped"
    exit 77
fi

passes=60
# Two fixture machines whose readings move on at 15 s and 30 s.
root_of() {
    local dir=$1 n=$2 f
    mkdir -p "$dir.new/proc/net"
    for f in cpuinfo version partitions mtab; do cp "$ZOLT_FIXTURES/modern/$f" "$dir.new/proc/$f"; done
    for f in stat diskstats meminfo vmstat uptime loadavg; do
        cp "$ZOLT_FIXTURES/modern/$f.$([ "$n" -ge 2 ] && echo 2 || echo 1)" "$dir.new/proc/$f"
    done
    cp "$ZOLT_FIXTURES/network/net_dev.$n" "$dir.new/proc/net/dev"
    rm -rf "$dir.old"
    [ -d "$dir" ] && mv "$dir" "$dir.old"
    mv "$dir.new" "$dir"
}
root_of "$WORK/rootA" 1
root_of "$WORK/rootB" 1

ports=()
for i in 0 1 2; do ports+=("$(free_port)"); done
prom_port=$(free_port)
for i in 0 1 2; do
    root=
    [ "$i" = 1 ] && root=$WORK/rootA
    [ "$i" = 2 ] && root=$WORK/rootB
    # ZOLTBUG1: the fixture files are reopened at each reading, so that a
    # root moved on is seen (a kept file would stay the one first opened).
    reopen=()
    [ -n "$root" ] && reopen=(ZOLTBUG1=1)
    env "${reopen[@]}" ZOLT_ROOT="$root" "$ZOLT_BIN" -F "rec$i.zolt" -s 1 -c "$passes" -p \
        --listen "${ports[$i]}" \
        >"pid$i" 2>"err$i" || fail "zolt $i did not start: $(cat "err$i")"
done
pids="$(cat pid0 pid1 pid2)"

cat >prom.yml <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: zolt
    static_configs:
      - targets: ['127.0.0.1:${ports[0]}', '127.0.0.1:${ports[1]}', '127.0.0.1:${ports[2]}']
EOF
prometheus --config.file=prom.yml --storage.tsdb.path="$WORK/tsdb" \
    --web.listen-address="127.0.0.1:$prom_port" >prom.log 2>&1 &
prom=$!
trap 'kill $prom $pids 2>/dev/null; wait $prom 2>/dev/null; rm -rf "$WORK"' EXIT
api=http://127.0.0.1:$prom_port

# promtool's linter on a scrape of each instance.
sleep 3
t_start=$(date +%s)
for i in 0 1 2; do
    curl -s "http://127.0.0.1:${ports[$i]}/metrics" >scrape$i.txt
    check "promtool check metrics on instance $i" "0 " "$(promtool check metrics <scrape$i.txt 2>&1; echo "$? ")"
done

sleep 12
root_of "$WORK/rootA" 2
root_of "$WORK/rootB" 2
sleep 15
root_of "$WORK/rootB" 3
# The scrapes judged are those while every instance still runs: after its
# last snapshot a recording ends, and Prometheus finds it down.
for _ in $(seq 600); do
    [ "$(cat rec0.zolt rec1.zolt rec2.zolt | grep -c '^ZZZZ')" -ge $((3 * (passes - 3))) ] && break
    sleep 0.1
done
t_end=$(date +%s)
for p in $pids; do wait_gone "$p" 90 || fail "zolt $p did not end"; done
sleep 2

query() { curl -s "$api/api/v1/query" --data-urlencode "query=$1" --data-urlencode "time=${2:-$(date +%s)}"; }
for i in 0 1 2; do
    t=127.0.0.1:${ports[$i]}
    check "instance $i: up is 1 at every scrape" "1" \
        "$(query "min_over_time(up{instance=\"$t\"}[$((t_end - t_start))s])" "$t_end" | python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else "none")')"
    n=$(query "count_over_time(up{instance=\"$t\"}[$((t_end - t_start))s])" "$t_end" | python3 -c 'import json,sys; r=json.load(sys.stdin)["data"]["result"]; print(r[0]["value"][1] if r else 0)')
    checks=$((checks + 1))
    [ "$n" -ge $(((t_end - t_start) * 3 / 4)) ] || fail "instance $i: only $n scrapes in $((t_end - t_start)) s"
    echo "instance $i: $n scrapes"
done

# agree.py EXPORT PROMETHEUS-JSON: every sample Prometheus holds of a CPU,
# disk or network family equals the recording's figure of the pass it was
# scraped after (or of the one before, when the scrape met the pass's end).
cat >agree.py <<'EOF'
import json, re, sys
series = {}
for line in open(sys.argv[1]):
    if line.startswith("#") or not line.strip(): continue
    m = re.match(r'([a-zA-Z_:][a-zA-Z0-9_:]*)(\{.*\})? (\S+)(?: (\S+))?$', line.strip())
    if not m: continue
    name, labels, v, t = m.groups()
    lab = dict(re.findall(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"', labels or ""))
    key = json.dumps([name, sorted(lab.items())])
    series.setdefault(key, []).append((float(t), float(v)))
want = re.compile(sys.argv[3])
result = json.load(open(sys.argv[2]))["data"]["result"]
checked, bad, kinds = 0, [], set()
for s in result:
    lab = dict(s["metric"]); name = lab.pop("__name__")
    if not want.search(name): continue
    lab.pop("job", None); lab.pop("instance", None)
    if "exported_instance" in lab: lab["instance"] = lab.pop("exported_instance")
    key = json.dumps([name, sorted(lab.items())])
    rec = sorted(series.get(key, []))
    if not rec: bad.append("not recorded: " + key); continue
    kinds.add(want.search(name).group(1))
    for t, v in ((float(t), float(v)) for t, v in s["values"]):
        before = [r for r in rec if r[0] <= t + 0.001][-2:]
        ok = any(abs(v - r[1]) <= 1e-9 + 0.005 * abs(r[1]) + (52 if "bytes" in name else 0.0011) for r in before)
        checked += 1
        if not ok: bad.append("%s at %.3f: %r, recorded %r" % (key, t, v, before))
print("kinds " + " ".join(sorted(kinds)))
print("samples %d" % checked)
for b in bad[:10]: print(b)
EOF
for i in 0 1 2; do
    t=127.0.0.1:${ports[$i]}
    "$ZOLT_REPORT" --export openmetrics "rec$i.zolt" >export$i.txt
    query "{instance=\"$t\",__name__=~\".*(cpu|disk|net).*\"}[3m]" >prom$i.json
    python3 agree.py export$i.txt prom$i.json '(cpu|disk|net)' >agree$i.txt
    check "instance $i: CPU, disk and network series are in Prometheus" "kinds cpu disk net" \
        "$(head -1 agree$i.txt)"
    check "instance $i: Prometheus' samples agree with the recording" "" "$(tail -n +3 agree$i.txt)"
    echo "instance $i: $(sed -n 2p agree$i.txt) compared"
    check_intervals "instance $i" "rec$i.zolt" 1
done
finish
