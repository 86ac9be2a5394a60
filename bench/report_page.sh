#!/usr/bin/env bash
# The report page of a one-million-quad grid: its size, and how long
# headless chromium (software WebGL) takes to show it. Needs the x64 build
# and chromium (scripts/setup.sh).
#   bench/report_page.sh [N]    # an N x N grid, default 1000
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
python3 bench/grid_obj.py "$n" >"$folder/grid.obj"
start=$(date +%s.%N)
build/x64/flatten-run "$folder/grid.obj" --report "$folder/page.html" -q
echo "flatten-run with --report: $(echo "$(date +%s.%N) - $start" | bc) s"
node web/test/load_time.mjs "$folder/page.html" build/x64/web/node_modules 3
