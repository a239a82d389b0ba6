#!/usr/bin/env bash
# Long recordings on this machine's /proc at -s 0 with every section on (-f
# turns them all on; top processes with arguments, NFS, raw ticks and disk
# groups too):
# in the plain build and under AddressSanitizer runs of 100, 1,000 and SNAPSHOTS (default 10,000)
# snapshots, and one run of SNAPSHOTS under valgrind. Prints the errors and
# leaks each reported and the peak resident memory of each run.
#   bench/soak.sh [snapshots]
set -uo pipefail
cd "$(dirname "$0")/.."
n=${1:-10000}
bash scripts/deps.sh test || exit 1
for kind in build build-asan; do
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    [ "$kind" = build-asan ] && flags+=(-DZOLT_SANITIZE=ON)
    cmake -S . -B "$kind" "${flags[@]}" >/dev/null && cmake --build "$kind" -j8 >/dev/null || exit 1
done
work=$(mktemp -d /tmp/zolt-soak.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Disk groups of this machine's disks: the used ones, in two groups.
awk '$4 > 0 { print $3 }' /proc/diskstats | head -16 |
    awk '{ g[NR % 2] = g[NR % 2] " " $1 } END { print "even" g[0]; print "odd" g[1] }' >"$work/groups"
opts=(-f -s 0 -T -N -Z -g "$work/groups")
export ZOLTDEBUG=1
# peak_kb: the largest resident size of the last child waited for, in kB.
rss_of() { /usr/bin/time -f %M -o "$work/rss" "$@"; }
for count in 100 1000 "$n"; do
    ASAN_OPTIONS=detect_leaks=1 rss_of build-asan/zolt "${opts[@]}" -c "$count" \
        -F "$work/asan.zolt" >/dev/null 2>"$work/asan.err"
    rc=$?
    errors=$(grep -cE 'ERROR: AddressSanitizer|runtime error' "$work/asan.err")
    leaks=$(grep -cE '^(Direct|Indirect) leak' "$work/asan.err")
    printf 'asan     %6d snapshots: status %d, %s errors, %s leaks, peak RSS %s kB, %s snapshots written\n' \
        "$count" "$rc" "$errors" "$leaks" "$(cat "$work/rss")" "$(grep -c '^ZZZZ' "$work/asan.zolt")"
done
# The plain build, whose resident memory is the program's own.
for count in 100 1000 "$n"; do
    rss_of build/zolt "${opts[@]}" -c "$count" -F "$work/plain.zolt" >/dev/null 2>&1
    printf 'plain    %6d snapshots: status %d, peak RSS %s kB\n' "$count" $? "$(cat "$work/rss")"
done
start=$SECONDS
rss_of valgrind --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=99 build/zolt "${opts[@]}" -c "$n" -F "$work/vg.zolt" >/dev/null 2>"$work/vg.err"
rc=$?
summary=$(grep -m1 'ERROR SUMMARY' "$work/vg.err" | sed 's/^==[0-9]*== //')
lost=$(grep -E 'definitely lost|indirectly lost|still reachable' "$work/vg.err" | sed 's/^==[0-9]*== *//' | paste -sd';')
printf 'valgrind %6d snapshots: status %d, %s; %s; peak RSS %s kB; %d s\n' "$n" "$rc" "$summary" \
    "${lost:-no leaks}" "$(cat "$work/rss")" $((SECONDS - start))
