#!/usr/bin/env bash
# Browser tests of the page against the real server, in headless Chromium.
#   tests/e2e/run.sh [test files...]
# Environment: CONCILIADOR_BIN (default: build/conciliador of this checkout),
# CONCILIADOR_SCREENSHOTS (default: e2e-screenshots beside the executable),
# CHROMIUM_PATH (default: /usr/bin/chromium).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
export CONCILIADOR_BIN="${CONCILIADOR_BIN:-$repo/build/conciliador}"
chromium="${CHROMIUM_PATH:-/usr/bin/chromium}"

fail() { echo "e2e: $*" >&2; exit 1; }

[[ -x "$chromium" ]] || fail "no se encontró Chromium en $chromium. Instálelo con 'apt-get install -y chromium' (o scripts/install_deps.sh --browser)."
command -v node >/dev/null || fail "falta Node.js (apt-get install -y nodejs npm)."
command -v npm >/dev/null || fail "falta npm (apt-get install -y npm)."
[[ -x "$CONCILIADOR_BIN" ]] || fail "no se encontró el programa en $CONCILIADOR_BIN: compile antes (cmake --build build --target conciliador resources)."

cd "$here"
if [[ ! -d node_modules/playwright-core ]]; then
  # playwright-core never downloads a browser; the variable makes sure of it.
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi

if (($# > 0)); then
  files=("$@")
else
  files=(modules.test.mjs workflow.test.mjs upload.test.mjs reading.test.mjs page.test.mjs layout.test.mjs suggestions.test.mjs keyboard.test.mjs filters.test.mjs details.test.mjs large.test.mjs sessions.test.mjs)
fi
exec node --test --test-concurrency=1 --test-timeout=600000 "${files[@]}"
