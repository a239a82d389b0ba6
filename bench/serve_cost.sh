#!/usr/bin/env bash
# The cost of serving: two recordings of this machine side by side over the
# same seconds, one without an endpoint and one with --listen scraped every
# second (as Prometheus would), and the CPU each used per snapshot, from its
# own /proc/<pid>/schedstat (nanoseconds on a CPU). The aim is under 10 % more with the endpoint.
#   bench/serve_cost.sh [build] [snapshots]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
n=${2:-60}
work=$(mktemp -d)
trap 'kill $scraper 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
unset ZOLT ZOLTDEBUG ZOLT_ROOT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/zolt" -F plain.zolt -s 1 -c "$n" -p >plain.pid
"$build/zolt" -F served.zolt -s 1 -c "$n" -p --listen "$port" >served.pid
# One connection kept from scrape to scrape, as Prometheus keeps it.
python3 -c 'import http.client, sys, time
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]))
while True:
    time.sleep(1)
    try:
        c.request("GET", "/metrics", headers={"Accept": "application/openmetrics-text"})
        c.getresponse().read()
    except OSError:
        c.close()' "$port" &
scraper=$!
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
# Read just before the last snapshot: the process is gone after it.
until [ "$(grep -c '^ZZZZ' served.zolt)" -ge $((n - 1)) ] &&
    [ "$(grep -c '^ZZZZ' plain.zolt)" -ge $((n - 1)) ]; do sleep 0.2; done
a=$(cpu_ns "$(cat plain.pid)")
b=$(cpu_ns "$(cat served.pid)")
snaps=$((n - 1))
awk -v a="$a" -v b="$b" -v s="$snaps" 'BEGIN {
    pa = a / 1e6 / s; pb = b / 1e6 / s
    printf "CPU per snapshot over %d snapshots: %.2f ms without an endpoint, %.2f ms scraped every second", s, pa, pb
    if (a > 0) printf " (%+.1f %%)", (b - a) * 100 / a
    printf "\n"
}'
echo "(the scrapes were answered $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/metrics"), $(curl -s "http://127.0.0.1:$port/metrics" | wc -c) bytes)"
