#!/usr/bin/env bash
# The peak markers of the CPU panel start afresh at the third pass, and only
# then: a CPU 90 % busy in pass 2 and 10 % in pass 3 shows its marker right
# after the 10 % bar; at 5 % in pass 4 the marker stays at 10 %.
. "$(dirname "$0")/lib.sh"
seam_env

# One CPU, 100 ticks a pass: pass 1 has no interval (the panel waits), pass 2
# is 90 % user, pass 3 10 % user, pass 4 5 % user.
stat() {
    printf 'cpu  %d 0 0 %d 0 0 0 0\ncpu0 %d 0 0 %d 0 0 0 0\nintr 1\nctxt 1\nbtime 1\n' "$1" "$2" "$1" "$2"
}
for n in 0 1 2 3 4; do mkdir -p steps/$n/proc; done
stat 1000 9000 >steps/0/proc/stat
stat 1000 9000 >steps/1/proc/stat
stat 1090 9010 >steps/2/proc/stat
stat 1100 9100 >steps/3/proc/stat
stat 1105 9195 >steps/4/proc/stat

if command -v tmux >/dev/null; then
    for passes in 2 3 4; do
        screen_of 5 5 ZOLT=c ZOLT_TEST_STEPS="$WORK/steps" ZOLT_TEST_CLOCK=1204725900 \
            ZOLT_TEST_HOST=alpha TZ=UTC "$ZOLT_SEAM" -s 2 -c $passes >row.$passes
    done
    bar() { printf 'x 1 %5.1f   0.0   0.0  %5.1f|%s%*s>%*s|%20sx' "$1" "$2" "$3" "$4" '' "$5" '' ''; }
    check "pass 2: the peak at 90 %" "$(bar 90.0 10.0 "$(printf 'U%.0s' $(seq 45))" 1 2)" "$(cat row.2)"
    check "pass 3: the peak forgotten, 10 % now" "$(bar 10.0 90.0 UUUUU 1 42)" "$(cat row.3)"
    check "pass 4: the 10 % peak kept" "$(bar 5.0 95.0 UU 4 42)" "$(cat row.4)"
else
    fail "tmux is needed for the screen check"
fi
finish
