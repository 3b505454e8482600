#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program.
# Idempotent: packages already present are skipped, and the package index is
# refreshed at most once per run.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libboost-dev nlohmann-json3-dev libzip-dev libpugixml-dev libpcre2-dev libicu-dev libxml2-dev
  libxlsxwriter-dev zlib1g-dev libsqlite3-dev libdeflate-dev libssl-dev
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjpeg-dev libopenjp2-7-dev
  libjbig2dec0-dev libmujs-dev libgumbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-openpyxl python3-xlwt
)
# Extra packages for the browser tests of the front-end (only with --browser).
BROWSER_PACKAGES=(chromium nodejs npm libreoffice-calc-nogui)
# The Windows cross build and its tests under Wine (only with --windows):
# the MinGW-w64 compilers, Wine, what building the libraries from their
# Debian source packages takes, NSIS for the installer, and iproute2 for the
# installer's tests (a network namespace of their own).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 dpkg-dev ninja-build tcl zip curl icu-devtools
  nsis iproute2)

want=("${PACKAGES[@]}")
for arg in "$@"; do
  case "$arg" in
    --browser) want+=("${BROWSER_PACKAGES[@]}") ;;
    --windows) want+=("${WINDOWS_PACKAGES[@]}") ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

# Commands that may come from elsewhere than Debian's package of the same
# name (a Node.js build that bundles npm, for one): present means installed.
declare -A PROVIDES=([nodejs]=node [npm]=npm [chromium]=chromium)

missing=()
for p in "${want[@]}"; do
  if [[ -n "${PROVIDES[$p]:-}" ]] && command -v "${PROVIDES[$p]}" >/dev/null 2>&1; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "All required packages are installed."
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
