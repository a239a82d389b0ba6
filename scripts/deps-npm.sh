#!/usr/bin/env bash
# Installs the npm packages that the zolt-report build embeds (uPlot), as
# pinned in src/report/web/package-lock.json, into src/report/web/node_modules.
set -euo pipefail
web="$(cd "$(dirname "$0")/../src/report/web" && pwd)"
[ -f "$web/node_modules/uplot/dist/uPlot.iife.min.js" ] && exit 0
if ! command -v npm >/dev/null; then
    echo "zolt-report needs npm to install uPlot (the Debian package npm)" >&2
    exit 1
fi
(cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
