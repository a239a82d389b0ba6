# Shared helpers of the end-to-end tests. Each test script sources this file,
# runs the built programs ($ZOLT_BIN, and $ZOLT_SEAM for a machine made of
# fixture trees and a clock the test drives) and calls `finish` at the end.
set -u
: "${ZOLT_BIN:?}" "${ZOLT_SEAM:?}" "${ZOLT_FIXTURES:?}" "${ZOLT_SRC:?}"
export TZ=UTC LC_ALL=C
unset ZOLT ZOLTDEBUG ZOLTBUG1 ZOLT_START ZOLT_END ZOLT_SNAP ZOLT_ONE_IN ZOLT_TIMESTAMP ZOLT_ROOT
for i in $(seq 0 63); do unset "ZOLTCMD$i"; done

failures=0
checks=0
WORK=$(mktemp -d /tmp/zolt-e2e.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check NAME EXPECTED ACTUAL
check() {
    checks=$((checks + 1))
    if [ "$2" != "$3" ]; then
        fail "$1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -40 >&2
    fi
}

# check_file NAME EXPECTED_FILE ACTUAL_FILE
check_file() {
    checks=$((checks + 1))
    if ! cmp -s "$2" "$3"; then
        fail "$1"
        diff "$2" "$3" | head -40 >&2
    fi
}

# A data root made of fixture files: step_file DIR KERNEL_PATH FIXTURE
step_file() {
    mkdir -p "$1/$(dirname "$2")"
    cp "$ZOLT_FIXTURES/$3" "$1/$2" || fail "missing fixture file: $ZOLT_FIXTURES/$3"
}

# Data roots of the PowerPC partition in DIR/0, DIR/1 and DIR/2: start-up
# reads the first readings, pass 1 them again, passes 2 and later the second
# readings (5.00 s later). With lparcfg given, roots 1 and 2 also hold the
# partition file.
lpar_roots() {
    local dir=$1 with=${2:-} n r
    for n in 0 1 2; do
        r=$([ "$n" = 2 ] && echo 2 || echo 1)
        step_file "$dir/$n" proc/stat "power-lpar/stat.$r"
        step_file "$dir/$n" proc/cpuinfo power-lpar/cpuinfo
        step_file "$dir/$n" proc/version power-lpar/version
        step_file "$dir/$n" proc/uptime "modern/uptime.$r"
        step_file "$dir/$n" proc/loadavg "modern/loadavg.$r"
        if [ "$with" = lparcfg ] && [ "$n" != 0 ]; then
            step_file "$dir/$n" proc/ppc64/lparcfg "power-lpar/lparcfg.$r"
        fi
    done
}

# screen_of FIRST LAST COMMAND...: runs COMMAND in a 100x14 terminal and
# prints rows FIRST to LAST of the screen it left at its end. Each call has a
# tmux server of its own, so tests running side by side never share one.
screen_of() {
    local first=$1 last=$2 sock="zolt-$$-$RANDOM"
    shift 2
    tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 14 \
        "env TERM=vt100 $*; tmux -L $sock wait-for -S done; sleep 60"
    timeout 20 tmux -L "$sock" wait-for done
    tmux -L "$sock" capture-pane -p | sed -n "${first},${last}p"
    tmux -L "$sock" kill-server 2>/dev/null
}

# The fixed identity of the seam machine.
seam_env() {
    export ZOLT_TEST_CLOCK=${ZOLT_TEST_CLOCK:-1204725900}
    export ZOLT_TEST_HOST=${ZOLT_TEST_HOST:-alpha.example.com}
    export ZOLT_TEST_UNAME=${ZOLT_TEST_UNAME:-Linux|alpha|2.6.39|#1 SMP|ppc64}
}

finish() {
    echo "$checks checks, $failures failed"
    [ "$failures" -eq 0 ]
    exit $?
}

# check_snapshots NAME FILE [killed] [OPTIONAL]: the recording FILE ends
# with a whole line, every data line (TAG,Tnnnn,...) belongs to the snapshot
# its ZZZZ line started and has as many fields as the header line of its
# tag, and every snapshot holds the same tags as the others (tags matching
# the extended regex OPTIONAL may be missing from some). With "killed", the
# last snapshot and a last line without its newline are let off: a run ended
# by SIGKILL may lose the snapshot in progress, and no other.
check_snapshots() {
    local name=$1 file=$2 killed=${3:-} optional=${4:-^$} why
    checks=$((checks + 1))
    if [ ! -s "$file" ]; then fail "$name: no recording"; return; fi
    local whole=1
    [ "$(tail -c1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ] || whole=0
    if [ "$whole" = 0 ] && [ "$killed" != killed ]; then
        fail "$name: the last line is not complete"
        return
    fi
    why=$(awk -F, -v killed="$killed" -v whole="$whole" -v optional="$optional" '
        function close_snap() {
            if (snap == "") return
            n++; seq[n] = tags; id[n] = snap
        }
        { last = NR }
        $1 == "ZZZZ" { close_snap(); snap = $2; tags = ""; delete seen; next }
        # Messages (ERROR,Tnnnn before the ZZZZ line of their pass) are no data.
        $1 == "AAA" || $1 == "BBBP" || $1 == "ERROR" { next }
        # A header written again with devices added last names the lines after it.
        $2 !~ /^T[0-9]+$/ { if (!($1 in fields) || NF > fields[$1]) fields[$1] = NF; next }
        {
            line[NR] = $0
            if (snap == "" || $2 != snap) { bad = bad sprintf("line %d of %s outside its snapshot %s\n", NR, $2, snap); next }
            # The command line ending a UARG line is free text: its commas add fields.
            if (($1 in fields) && NF != fields[$1] && !($1 == "UARG" && NF > fields[$1])) { part[NR] = $1 "," $2 " has " NF " fields, not " fields[$1] }
            if ($1 !~ optional && !($1 in seen)) { seen[$1] = 1; tags = tags " " $1 }
        }
        END {
            close_snap()
            for (r in part)
                if (!(killed == "killed" && whole == 0 && r == last)) bad = bad part[r] "\n"
            # The tags every complete snapshot holds: those of the most tags.
            for (i = 1; i <= n; i++) if (length(seq[i]) > length(ref)) ref = seq[i]
            upto = killed == "killed" ? n - 1 : n
            for (i = 1; i <= upto; i++)
                if (seq[i] != ref) bad = bad sprintf("snapshot %s holds%s, not%s\n", id[i], seq[i], ref)
            printf "%s", bad
        }' "$file")
    if [ -n "$why" ]; then
        fail "$name: incomplete snapshots in $file"
        printf '%s\n' "$why" | head -10 >&2
    fi
}

# A process's own clock ticks, the reference for a %CPU that zolt shows:
# ticks_start PID LOG writes "before after ticks" lines to LOG about every
# 10 ms (CLOCK_MONOTONIC seconds taken around each read of /proc/PID/stat,
# ticks = utime + stime) until ticks_stop or the process's end.
ticks_start() {
    perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC,sleep -e '
        my $pid = shift; $| = 1;
        for (;;) {
            my $a = clock_gettime(CLOCK_MONOTONIC);
            open(my $f, "<", "/proc/$pid/stat") or last;
            my $s = <$f>; close $f;
            my $b = clock_gettime(CLOCK_MONOTONIC);
            defined $s or last;
            $s =~ s/.*\) //s;
            my @f = split / /, $s;
            printf "%.6f %.6f %d\n", $a, $b, $f[11] + $f[12];
            sleep 0.01;
        }' "$1" >"$2" &
    ticks_logger=$!
}
ticks_stop() { kill "$ticks_logger" 2>/dev/null; wait "$ticks_logger" 2>/dev/null; }

# tick_rate_bounds LOG MIN_SECONDS: "low high", the least and the most ticks
# a second that the logged process can have used over any interval of at
# least MIN_SECONDS lying inside the log (its first two and last two reads
# excepted). An interval starts after read i-1 began and by the start of
# read i, and ends between the end of read j and that of read j+1: it holds
# at least c[j] - c[i] ticks in less than b[j+1] - a[i-1] seconds, and at
# most c[j+2] - c[i-2] ticks in at least b[j] - a[i] seconds.
tick_rate_bounds() {
    awk -v min="$2" '{ a[NR] = $1; b[NR] = $2; c[NR] = $3 }
        END {
            lo = -1; hi = -1
            for (i = 3; i <= NR - 2; i++)
                for (j = i - 1; j <= NR - 2; j++) {
                    span = b[j + 1] - a[i - 1]
                    if (span < min) continue
                    low = j >= i ? (c[j] - c[i]) / span : 0
                    inner = j >= i ? b[j] - a[i] : 0
                    if (inner < min) inner = min
                    up = (c[j + 2] - c[i - 2]) / inner
                    if (lo < 0 || low < lo) lo = low
                    if (up > hi) hi = up
                }
            if (lo < 0) print "none"; else printf "%.2f %.2f\n", lo, hi
        }' "$1"
}

# check_rate NAME VALUE "LOW HIGH": VALUE (printed to 0.1) lies within the bounds.
check_rate() {
    checks=$((checks + 1))
    if [ "$3" = none ] || ! awk -v v="$2" -v b="$3" \
        'BEGIN { split(b, r, " "); exit !(v >= r[1] - 0.05 && v <= r[2] + 0.05) }'; then
        fail "$1: $2 is not within what the process's own ticks allow ($3)"
    fi
}

# run_snapshots N FILE OUT ERR ARGS...: a recording of FILE in the foreground
# (zolt ARGS, its output to OUT and ERR) that goes on until it has written N
# snapshots and is then ended by SIGUSR2 after the snapshot in progress: it
# takes as long as this machine needs for N, however loaded. Only a run that
# writes no snapshot for 60 s is given up and killed. The status is zolt's.
run_snapshots() {
    local n=$1 file=$2 out=$3 err=$4 pid got last=-1 still=0
    shift 4
    rm -f "$file"
    ZOLTDEBUG=1 "$ZOLT_BIN" -F "$file" -c 1000000 "$@" >"$out" 2>"$err" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        got=$(grep -c '^ZZZZ' "$file" 2>/dev/null)
        [ "$got" -ge "$n" ] && break
        if [ "$got" = "$last" ]; then still=$((still + 1)); else still=0 last=$got; fi
        if [ "$still" -ge 600 ]; then
            fail "$file: no snapshot for 60 s after $got"
            kill -KILL "$pid"
            break
        fi
        sleep 0.1
    done
    kill -USR2 "$pid" 2>/dev/null
    wait "$pid"
}
