#!/usr/bin/env bash
# The page with large windows in Chromium (bench/page_bench.mjs), with the
# browser tests' Playwright and helpers.
#   bench/page_bench.sh [rows per window ...]      default: 100000 1000000
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
export CONCILIADOR_BIN="${CONCILIADOR_BIN:-$repo/build/conciliador}"
[[ -x "$CONCILIADOR_BIN" ]] || { echo "page_bench: compile antes (cmake --build build --target conciliador resources)" >&2; exit 1; }
if [[ ! -d "$repo/tests/e2e/node_modules/playwright-core" ]]; then
  (cd "$repo/tests/e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
# The helpers import playwright-core from the tests' folder.
export NODE_PATH="$repo/tests/e2e/node_modules"
exec node "$here/page_bench.mjs" "$@"
