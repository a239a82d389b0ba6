#!/usr/bin/env bash
# Installs what zolt needs on Debian or Ubuntu: `deps.sh run` what building and
# running zolt need, `deps.sh test` that and what the tests use besides
# (zolt-report's charting library among them, fetched with npm).
set -euo pipefail
mode=${1:-run}
run_packages=(g++ cmake make pkg-config libncurses-dev libmicrohttpd-dev libcrypt-dev)
test_packages=(libgtest-dev tmux faketime rrdtool sysstat procps util-linux fdisk net-tools
               lsb-release git chromium python3-prometheus-client clang libclang-rt-dev
               valgrind time libbenchmark-dev prometheus clang-format clang-tidy strace
               curl openssl influxdb influxdb-client)
packages=("${run_packages[@]}")
if [ "$mode" = test ]; then
    packages+=("${test_packages[@]}")
    # npm fetches the charting library zolt-report embeds; any npm will do.
    command -v npm >/dev/null || packages+=(npm)
fi
native=$(dpkg --print-architecture 2>/dev/null || echo none)
# Installed for this machine's own architecture: libraries of other
# architectures (for the cross builds) do not count.
installed() {
    dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$1" 2>/dev/null |
        grep -qE "^($native|all) ii"
}
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
        echo "zolt needs these packages, which are not installed: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # Some names differ between releases: install what exists, one by one if need be.
    apt-get install -y -qq "${missing[@]}" >/dev/null || for p in "${missing[@]}"; do
        apt-get install -y -qq "$p" >/dev/null || echo "warning: could not install $p" >&2
    done
fi
[ "$mode" = test ] && exec bash "$(dirname "$0")/deps-npm.sh"
exit 0
