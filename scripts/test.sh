#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#   scripts/test.sh             Release build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
if [[ "${1:-}" == "--sanitize" ]]; then
  build_dir=build-asan
  # The browser tests drive the page; the program itself runs under the
  # sanitizers in the black-box server tests.
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DBROWSER_TESTS=OFF)
fi

./scripts/install_deps.sh --browser
cmake -S . -B "$build_dir" "${flags[@]}"
cmake --build "$build_dir" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The results go to a JUnit file as well, so that a skipped test can be told
# apart: only reasons that no install can fix may skip (see
# scripts/check_skipped_tests.py).
junit="$PWD/$build_dir/ctest_results.xml"
rm -f "$junit"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" --output-junit "$junit" \
  --test-output-size-passed 1048576
/usr/bin/python3 scripts/check_skipped_tests.py "$junit"
