#!/usr/bin/env bash
# Runs the black-box server tests against the Windows program under Wine,
# headless: start and banner, a second instance, held ports, static files,
# Ctrl+C (Wine turns SIGINT into the console event) and shutdown, uploads of
# workbooks (.xlsx, .xls, .xlsb, Excel 2003 XML, .ods), CSV in Windows-1252,
# HTML saved as .xls and a PDF statement, matching, both exports, and the
# program and its sessions in folders with accented names, and a session file
# on the command line handed to the running program. The tests are the
# Linux GoogleTest suites of tests/app, tests/http and tests/api; they start the program through
# CONCILIADOR_RUNNER=wine and talk HTTP to it on 127.0.0.1. A test that fails
# or skips fails the run.
#
#   scripts/windows/test_wine.sh PATH/TO/conciliador.exe
#
# The folder of the .exe must hold what the program reads beside itself
# (static/, the icon and the sample workbooks), as in the portable package.
# The Wine prefix is WINEPREFIX when it names one made already, otherwise a
# new one of this run's own (scripts/windows/wine_env.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=$(realpath "${1:?usage: test_wine.sh PATH/TO/conciliador.exe}")

# The test programs are Linux ones, from the release build.
suites=(http_server_test sample_workflow_test table_upload_test binary_workbook_upload_test
  pdf_statement_upload_test export_requests_test accented_paths_test session_file_argument_test)
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build --target "${suites[@]}" -j"$(nproc)"

source scripts/windows/wine_env.sh
trap wine_env_end EXIT
wine_env_start

export CONCILIADOR_BUILD=$(dirname "$exe") CONCILIADOR_PROGRAM=$(basename "$exe") CONCILIADOR_RUNNER=wine
results=$(mktemp -d "${TMPDIR:-/tmp}/conciliador-wine-results.XXXXXX")
failed=0
t0=$SECONDS
for s in "${suites[@]}"; do
  echo "== $s (Windows program under Wine)"
  if ! timeout 900 "build/$s" --gtest_brief=1 --gtest_output="xml:$results/$s.xml"; then
    failed=1
  fi
done
# GoogleTest ends with success when tests skip; here a skip is a failure, and
# so is a suite that wrote no results.
if ! /usr/bin/python3 - "$results" "${suites[@]}" <<'PY'; then
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

folder, suites = Path(sys.argv[1]), sys.argv[2:]
ran, bad = 0, []
for suite in suites:
    path = folder / f"{suite}.xml"
    if not path.exists():
        bad.append(f"{suite}: no results")
        continue
    for case in ET.parse(path).getroot().iter("testcase"):
        name = f"{suite}: {case.get('classname')}.{case.get('name')}"
        if case.find("skipped") is not None or case.get("result") == "skipped" or case.get("status") != "run":
            bad.append(f"{name} did not run")
        elif case.find("failure") is not None:
            bad.append(f"{name} failed")
        else:
            ran += 1
print(f"Under Wine: {ran} tests passed")
for b in bad:
    print("  " + b, file=sys.stderr)
sys.exit(1 if bad or ran == 0 else 0)
PY
  failed=1
fi
rm -rf "$results"
echo "Wine tests done in $((SECONDS - t0)) s"
exit $failed
