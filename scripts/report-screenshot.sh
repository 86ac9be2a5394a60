#!/usr/bin/env bash
# The README's picture of the demo report (web/demo-report.png): the runner
# writes the demo's page and headless chromium takes the picture, the way
# the page's browser test opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset x64 >/dev/null
cmake --build --preset x64 -j2 --target flatten-run >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
build/x64/flatten-run --report "$folder/demo-report.html" -q
node web/test/screenshot.mjs "$folder/demo-report.html" "${1:-web/demo-report.png}" build/x64/web/node_modules
