# Helpers of the fleet tests (the endpoint, the pusher, the engines), sourced
# after lib.sh.

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The live figures are written by the sections' metrics writers; a tree
# without them publishes nothing, and /metrics answers 503 for ever.
figures_published() { grep -rqs 'metric_sink' "$ZOLT_SRC/src"; }

# wait_http URL [SECONDS]: waits until URL answers at all (any status).
wait_http() {
    local i
    for i in $(seq 1 $((${2:-10} * 10))); do
        [ "$(curl -s -o /dev/null -w '%{http_code}' "$1")" != 000 ] && return 0
        sleep 0.1
    done
    return 1
}

# code URL [CURL-ARGS...]: the HTTP status of a GET.
code() {
    local url=$1
    shift
    curl -s -o /dev/null -w '%{http_code}' "$@" "$url"
}

# check_intervals NAME FILE SECONDS: every ZZZT interval of the recording
# after the first is within 5 % of SECONDS, and there is one per ZZZZ line.
# The first runs from the start-up reading, before the header lines are
# written: it is longer by their time.
check_intervals() {
    checks=$((checks + 1))
    local why
    why=$(awk -F, -v want="$3" '
        $1 == "ZZZZ" { z++ }
        $1 == "ZZZT" { t++; if (t > 1 && ($4 < want * 0.95 || $4 > want * 1.05)) bad = bad " " $2 "=" $4 }
        END { if (z == 0 || z != t) printf "%d ZZZZ lines, %d ZZZT lines", z, t; else printf "%s", bad }' "$2")
    [ -n "$why" ] && fail "$1: snapshot intervals off $3 s:$why"
    awk -F, -v name="$1" '$1 == "ZZZT" && ++t > 1 { if (t == 2 || $4 < lo) lo = $4; if ($4 > hi) hi = $4 }
        END { printf "%s: intervals after the first from %.6f to %.6f s\n", name, lo, hi }' "$2"
}

# wait_gone PID [SECONDS]: waits for a process that is not our child to end.
wait_gone() {
    local i
    for i in $(seq 1 $((${2:-60} * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
