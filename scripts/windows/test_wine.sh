#!/usr/bin/env bash
# Runs the black-box server tests against the Windows program under Wine,
# headless: start and banner, a second instance, held ports, static files,
# Ctrl+C (Wine turns SIGINT into the console event) and shutdown, uploads of
# workbooks (.xlsx, Excel 2003 XML, .ods), CSV in Windows-1252, HTML saved as
# .xls and a PDF statement, matching, and both exports. The tests are the
# Linux GoogleTest suites of tests/app; they start the program through
# CONCILIADOR_RUNNER=wine and talk HTTP to it on 127.0.0.1.
#
#   scripts/windows/test_wine.sh PATH/TO/conciliador.exe
#
# The folder of the .exe must hold what the program reads beside itself
# (static/, the icon and the sample workbooks), as in the portable package.
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=$(realpath "${1:?usage: test_wine.sh PATH/TO/conciliador.exe}")

cache=${CONCILIADOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/conciliador-windows}
source scripts/windows/wine_env.sh "$cache/wineprefix"

# The test programs are Linux ones, from the release build.
suites=(http_server_test sample_workflow_test table_upload_test pdf_statement_upload_test export_requests_test)
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build --target "${suites[@]}" -j"$(nproc)"

export CONCILIADOR_BUILD=$(dirname "$exe") CONCILIADOR_PROGRAM=$(basename "$exe") CONCILIADOR_RUNNER=wine
failed=0
t0=$SECONDS
for s in "${suites[@]}"; do
  echo "== $s (Windows program under Wine)"
  if ! timeout 900 "build/$s" --gtest_brief=1; then
    failed=1
  fi
done
timeout 60 wineserver -k || true
echo "Wine tests done in $((SECONDS - t0)) s"
exit $failed
