#!/usr/bin/env bash
# Installs what building and testing zolt needs on Debian or Ubuntu.
set -euo pipefail
packages=(g++ cmake make libncurses-dev libgtest-dev tmux faketime rrdtool sysstat procps
          util-linux fdisk net-tools lsb-release
          chromium python3-prometheus-client)
# npm fetches the charting library zolt-report embeds; any npm will do.
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exec bash "$(dirname "$0")/deps-npm.sh"
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "zolt needs these packages: ${missing[*]} (install them as root)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# Some names differ between releases: install what exists, one by one if need be.
apt-get install -y -qq "${missing[@]}" >/dev/null || for p in "${missing[@]}"; do
    apt-get install -y -qq "$p" >/dev/null || echo "warning: could not install $p" >&2
done
exec bash "$(dirname "$0")/deps-npm.sh"
