#!/usr/bin/env bash
# The HTML report in a real browser, with the network off: headless Chromium
# loads the reports of the fixture recordings (the partition with every
# section, 256 CPUs, 300 disks in groups, a hand-made file) and of a fresh
# partition recording; no script error, every chart and heat map drawn. A screenshot of
# each report is left beside the test output for a person to look at.
. "$(dirname "$0")/lib.sh"
: "${ZOLT_REPORT:?}" "${ZOLT_TEST_OUTPUT:?}"
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    fail "chromium is needed (scripts/deps.sh installs it)"
    finish
fi
shots=$ZOLT_TEST_OUTPUT/report-screenshots
mkdir -p "$shots"

seam_env
lpar_roots roots lparcfg
ZOLTDEBUG=1 ZOLT_TEST_STEPS=$WORK/roots "$ZOLT_SEAM" -F live.zolt -c 3 -s 5 >/dev/null 2>&1
cp "$ZOLT_SRC"/tests/fixtures/recordings/*.zolt .

# No request can leave a page opened in a network namespace of its own; where
# one cannot be made, every host name fails to resolve instead.
offline=()
unshare -n true 2>/dev/null && offline=(unshare -n)
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync "--host-resolver-rules=MAP * ~NOTFOUND"
       --enable-logging=stderr --v=0)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)

# browse NAME ARGS...: a fresh profile per run
browse() {
    local name=$1
    shift
    rm -rf "$WORK/profile-$name"
    timeout 120 "${offline[@]}" "$browser" "${flags[@]}" --user-data-dir="$WORK/profile-$name" "$@"
}

for name in all-lines lpar big-smp disks300 live precise heat-times summary pick cgroups; do
    "$ZOLT_REPORT" "$name.zolt" -o "$name.html" 2>/dev/null
    check "$name: report written" 0 $?
    # The check script goes in first, right after the character set.
    check "$name: head of the page" '<html lang="en"><head><meta charset="utf-8">' "$(sed -n 2p "$name.html")"
    { head -n 2 "$name.html"; echo '<script>'; cat "$ZOLT_SRC/tests/e2e/report_check.js"; echo '</script>'
      tail -n +3 "$name.html"; } >"$name-check.html"
    browse "$name" --virtual-time-budget=5000 --dump-dom "file://$WORK/$name-check.html" \
        >"$name-dom.html" 2>"$name-console.txt"
    result=$(sed -n '/<pre id="zolt-check">/,/<\/pre>/p' "$name-dom.html" | sed 's/<[^>]*>//g')
    check "$name: page checked" 1 "$(grep -c '^errors ' <<<"$result")"
    check "$name: no script error" "errors 0" "$(head -1 <<<"$result")"
    # Messages of the page itself (the browser's own pages log some of their own).
    check "$name: nothing on the console" "" "$(grep 'CONSOLE' "$name-console.txt" | grep 'file://' || true)"
    charts=$(grep -cE '^(chart|heat|folded chart)-' <<<"$result")
    check "$name: every chart placed" "$(grep -o '"type":"\(chart\|heat\)"' "$name.html" | wc -l)" "$charts"
    check "$name: every chart drawn" "" "$(grep -E '^(chart|heat)-[^ ]+ 0$' <<<"$result" || true)"
    browse "$name" --window-size=1300,4200 --screenshot="$shots/$name.png" "file://$WORK/$name.html" >/dev/null 2>&1
    check "$name: screenshot" yes "$([ -s "$shots/$name.png" ] && echo yes)"
done
echo "screenshots in $shots"

# Each kind of chart the fixtures hold.
check "charts of the hand-made recording" \
    "chart-cpu_all chart-cpu_ticks heat-cpu_heat chart-lpar chart-lpar_pool chart-mem chart-huge chart-vm chart-swap chart-runq chart-kernel heat-disk_heat chart-disk_read chart-disk_write chart-dg_busy chart-dg_rw chart-net_0 chart-net_1 chart-nfs_NFSCLIV3 chart-jfs chart-top" \
    "$(sed -n '/<pre id="zolt-check">/,/<\/pre>/p' all-lines-dom.html | sed 's/<[^>]*>//g' | grep -E '^(chart|heat)-' | cut -d' ' -f1 | tr '\n' ' ' | sed 's/ $//')"
drawn() { sed -n '/<pre id="zolt-check">/,/<\/pre>/p' "$1-dom.html" | sed 's/<[^>]*>//g' | grep -E '^(chart|heat)-' | cut -d' ' -f1 | tr '\n' ' ' | sed 's/ $//'; }
check "charts of the partition recorded with every section" \
    "chart-cpu_all heat-cpu_heat chart-lpar chart-lpar_pool chart-mem chart-huge chart-vm chart-runq chart-kernel heat-disk_heat chart-disk_read chart-disk_write chart-net_0 chart-net_1 chart-nfs_NFSCLIV3 chart-nfs_NFSSVRV3 chart-jfs chart-top" \
    "$(drawn lpar)"
check "charts of the 300 disks in groups" \
    "chart-cpu_all heat-cpu_heat chart-runq chart-kernel heat-disk_heat chart-disk_read chart-disk_write chart-dg_busy chart-dg_rw" \
    "$(drawn disks300)"
check "charts of the cgroup machine: the busiest by CPU, memory and I/O" \
    "chart-cgroup-cpu chart-cgroup-mem chart-cgroup-io" "$(drawn cgroups | grep -oE 'chart-cgroup-[a-z]+' | tr '\n' ' ' | sed 's/ $//')"
# By their CPU summed over the run (129.8, 50, then four of 30 in order of path).
check "the cgroups charted by CPU, busiest first" \
    '"label":"/system.slice" "label":"/system.slice/postgresql.service" "label":"/machine.slice" "label":"/machine.slice/libpod-9e1f3a.scope" "label":"/system.slice/nginx.service" "label":"/user.slice" "label":"/user.slice/user-1000.slice"' \
    "$(grep -o '"id":"cgroup-cpu".*"id":"cgroup-mem"' cgroups.html | grep -o '"label":"[^"]*"' | tr '\n' ' ' | sed 's/ $//')"
check "the 300 disks in the heat map" 300 "$(grep -o '"rows":\[[^]]*\]' disks300.html | tr ',' '\n' | grep -c '"sd')"
check "the 256 CPUs in the heat map" 256 "$(grep -o '"rows":\[[^]]*\]' big-smp.html | tr ',' '\n' | grep -c '"CPU')"
# Heat-map cells at their times: at 0 s, 1 s and 10 s the second snapshot
# (no value, busy recorded as 101) fills the first tenth of the width,
# hatched in colours the scale has not; the third the rest, in the scale's.
result() { sed -n '/<pre id="zolt-check">/,/<\/pre>/p' "$1-dom.html" | sed 's/<[^>]*>//g'; }
row=$(result heat-times | sed -n 's/^row0 heat-disk_heat //p')
check "heat-map columns by time: three runs" 3 "$(wc -w <<<"$row")"
check "heat-map columns by time: no value first, then values" "v0.000 n v" "$(awk '{print $1, substr($2,1,1), substr($3,1,1)}' <<<"$row")"
third=$(awk '{print substr($3,2)}' <<<"$row")
check "heat-map columns by time: the third snapshot from a tenth of the width" yes \
    "$(awk -v x="$third" 'BEGIN { print (x > 0.095 && x < 0.105) ? "yes" : "no" }')"
check "one pixel, one snapshot: no note" "note heat-disk_heat " "$(result heat-times | grep '^note heat-disk_heat')"
# Tick labels of seven digits (2,000,000 pages a second) and the axis title apart.
check "axis title clear of the tick labels" "leftaxis chart-vm 2" "$(result precise | grep '^leftaxis chart-vm')"
check "every axis title clear of its tick labels" "" "$(cat ./*-dom.html | sed 's/<[^>]*>//g' | grep '^leftaxis' | grep -v ' 2$' || true)"

# The summary opens the page: the four rows of the recording whose answer is
# known, above every chart.
check "the summary first" "summary 4 first shown" "$(result summary | grep '^summary')"
check "the summary's CPU row" \
    "<tr><td>CPU</td><td>busy, user + system %</td><td>2.0</td><td>13.7</td><td>21.0</td><td>51.0</td><td>2027-01-01 00:00:07</td></tr>" \
    "$(grep '^<tr><td>CPU</td><td>busy' summary-dom.html)"

# Pick what to see, in the recording whose answers are known: disk sdb idle,
# interface eth1 down, NFS recorded all zero, tick counts with irq and steal.
pick() { result pick | sed 's/&gt;/>/g'; }
check "disks and interfaces picked, the still ones folded" \
"picker pick-disks sda,sdc
fold pick-disks 1 disk never moved (every figure 0 or none throughout the run), not drawn: sdb
picker pick-network lo,eth0
fold pick-network 1 interface never moved (every figure 0 or none throughout the run), not drawn: eth1" \
    "$(pick | grep -E '^(picker|fold) ')"
check "the interface that is down is not drawn" "folded chart-net_2 hidden" "$(pick | grep '^folded ')"
check "a section recorded all zero is said" \
    "section-note section-nfs NFS client v3 operations: recorded, every value 0 throughout the run." \
    "$(pick | grep '^section-note ')"
check "steal and irq in the CPU chart" "legend chart-cpu_ticks wait%,steal%,softirq%,irq%,sys%,nice%,user%" \
    "$(pick | grep '^legend chart-cpu_ticks')"
check "memory with its total and used" "legend chart-mem Total,Used,Free,Cached,Buffers,Swap free,Swap used" \
    "$(pick | grep '^legend chart-mem')"
check "the run queue on its own axis" "legend chart-runq Run queue" "$(pick | grep '^legend chart-runq')"
check "paging and swapping apart" "legend chart-vm pgpgin,pgpgout
legend chart-swap pswpin,pswpout" "$(pick | grep -E '^legend chart-(vm|swap) ')"
# %CPU of 51 to 59 drawn from 0, not across the whole height.
check "top processes from 0" "yrange chart-top 0 65" "$(pick | grep '^yrange chart-top')"
check "every line chart of figures never below 0 starts at 0" "" \
    "$(cat ./*-dom.html | sed 's/<[^>]*>//g' | grep '^yrange ' | grep -v '^yrange [^ ]* 0 ' || true)"
# The reader ticks the folded interface and disk and clears the first of each:
# the down interface is drawn on 0 to 1, the disk charts redrawn with the picks.
check "picked again: the disks" "after chart-disk_read drawn sdc,sdb y 0 1400" "$(pick | grep '^after chart-disk_read')"
check "picked again: the interfaces" "after chart-net_0 hidden
after chart-net_1 drawn read KB/s,write KB/s,packets in/s,packets out/s y 0 440
after chart-net_2 drawn read KB/s,write KB/s,packets in/s,packets out/s y 0 1" "$(pick | grep '^after chart-net_')"

# Many snapshots to a pixel: the highest of them, and the page says so.
{ echo 'DISKBUSY,Disk %Busy x,sda'
  for i in $(seq 1 3000); do printf 'ZZZZ,T%04d,%02d:%02d:%02d,01-JAN-2027\nDISKBUSY,T%04d,%d.0\n' "$i" $((i / 3600)) $((i / 60 % 60)) $((i % 60)) "$i" $((i % 100)); done
} >many.zolt
"$ZOLT_REPORT" many.zolt -o many.html 2>/dev/null
{ head -n 2 many.html; echo '<script>'; cat "$ZOLT_SRC/tests/e2e/report_check.js"; echo '</script>'; tail -n +3 many.html; } >many-check.html
browse many --virtual-time-budget=5000 --dump-dom "file://$WORK/many-check.html" >many-dom.html 2>/dev/null
check "a pixel of several snapshots is said" yes \
    "$(result many | grep -qE '^note heat-disk_heat Zoom in for more: a pixel column here shows the highest of up to [2-9] snapshots.$' && echo yes)"
finish
