#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
# Extra arguments go to the program (for example --no-browser or --port 5060).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
# The program and its resources only; the tests are built by scripts/test.sh.
cmake --build build --target conciliador resources -j"$(nproc)"
exec ./build/conciliador "$@"
