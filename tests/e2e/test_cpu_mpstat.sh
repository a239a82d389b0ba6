#!/usr/bin/env bash
# On this machine, with CPU burners running: the CPU_ALL shares of a real
# 10-snapshot recording at 1 s agree with mpstat over the same interval.
. "$(dirname "$0")/lib.sh"
command -v mpstat >/dev/null || { fail "mpstat is not installed"; finish; }

burners=()
stop_burners() { for pid in "${burners[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; }
trap 'stop_burners; rm -rf "$WORK"' EXIT
for _ in 1 2 3 4; do
    sh -c 'while :; do :; done' &
    burners+=($!)
done
sleep 1

mpstat 1 10 >mpstat.out &
mp=$!
ZOLTDEBUG=1 "$ZOLT_BIN" -F out.zolt -s 1 -c 10 >/dev/null 2>&1
check "zolt exit status" 0 $?
wait "$mp"
stop_burners
burners=()

check "snapshots" 10 "$(grep -c '^CPU_ALL,T' out.zolt)"
# zolt: the mean of the 10 lines' user (with nice), sys, wait and idle.
zolt=$(awk -F, '/^CPU_ALL,T/ { u += $3; s += $4; w += $5; i += $6; n++ }
    END { printf "%.2f %.2f %.2f %.2f", u / n, s / n, w / n, i / n }' out.zolt)
# mpstat: its Average line, taken over the same four states (zolt leaves the
# interrupt, soft-interrupt, steal and guest time out of its shares).
mp=$(awk '/%usr/ && !h { for (k = 1; k <= NF; k++) col[$k] = k; h = 1 }
    /^Average:/ && $2 == "all" {
        u = $col["%usr"] + $col["%nice"]; s = $col["%sys"]; w = $col["%iowait"]; i = $col["%idle"]
        other = $col["%irq"] + $col["%soft"] + $col["%steal"] + $col["%guest"] + $col["%gnice"]
        t = u + s + w + i
        printf "%.2f %.2f %.2f %.2f %.2f", u / t * 100, s / t * 100, w / t * 100, i / t * 100, other
    }' mpstat.out)
echo "zolt   user sys wait idle: $zolt"
echo "mpstat user sys wait idle: ${mp% *} (irq+soft+steal+guest ${mp##* } %)"
read -r zu zs zw zi <<<"$zolt"
read -r mu ms mw mi _ <<<"$mp"
for f in "user $zu $mu" "sys $zs $ms" "wait $zw $mw" "idle $zi $mi"; do
    set -- $f
    diff=$(awk -v a="$2" -v b="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; printf "%.2f", d }')
    echo "$1 differs by $diff points"
    checks=$((checks + 1))
    awk -v d="$diff" 'BEGIN { exit !(d <= 2.0) }' || fail "$1: zolt $2 and mpstat $3 differ by more than 2 points"
done
# The burners must have shown: four of the CPUs busy in user mode.
# (no more of them than this process may run on; of all the CPUs zolt saw).
ncpu=$(awk -F, '/^AAA,cpus,/ { print $3 }' out.zolt)
awk -v u="$zu" -v n="$ncpu" -v may="$(nproc)" \
    'BEGIN { k = may < 4 ? may : 4; if (k > n) k = n; exit !(u >= k / n * 100 * 0.8) }' ||
    fail "user $zu is below what four burners on $ncpu CPUs give"
checks=$((checks + 1))

finish
