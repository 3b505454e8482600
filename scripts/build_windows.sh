#!/usr/bin/env bash
# Builds the Windows program on Debian 12 and packs the portable zip and the
# installer.
#
#   scripts/build_windows.sh          install, libraries (cached), program, zip, installer
#   scripts/build_windows.sh --test   the same, then the tests under Wine
#
# The cross compiler is Debian's MinGW-w64 (posix threads). The libraries the
# program links are built statically from Debian's source packages into a
# cache outside the checkout, reused while the recipes stay the same:
#   ${CONCILIADOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/conciliador-windows}/deps-<stamp>
# Results: build-windows/conciliador.exe, build-windows/crear_ejemplos_prueba.exe,
# build-windows/conciliador-windows-x64.zip and
# build-windows/conciliador-<version>-instalador.exe (NSIS,
# scripts/windows/installer.nsi; the version is project()'s in CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

run_tests=0
if [[ "${1:-}" == "--test" ]]; then run_tests=1; fi

t_start=$SECONDS
./scripts/install_deps.sh --windows

cache=${CONCILIADOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/conciliador-windows}
# The stamp changes with the recipes, so that a changed recipe rebuilds the
# libraries in a folder of its own.
stamp=$(cat scripts/windows/build_deps.sh scripts/windows/mingw-w64-x86_64.cmake scripts/windows/gumbo_stub.c |
  sha256sum | cut -c1-12)
deps=$cache/deps-$stamp
t_deps=$SECONDS
./scripts/windows/build_deps.sh "$deps"
echo "Libraries ready in $((SECONDS - t_deps)) s: $deps/prefix"

# A Wine prefix of this run's own for running the Windows programs (the
# build runs the sample writer under it; the tests use it too).
source scripts/windows/wine_env.sh
trap wine_env_end EXIT
wine_env_start

t_app=$SECONDS
out=build-windows
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths inside the checkout are hashed relative to it, so that another
  # checkout on the same machine reuses the compilations.
  export CCACHE_BASEDIR=$repo
fi
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$repo/scripts/windows/mingw-w64-x86_64.cmake" \
  -DWIN_DEPS_PREFIX="$deps/prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF "${launcher[@]}"
cmake --build "$out" --target conciliador crear_ejemplos_prueba resources -j"$(nproc)"
echo "Program built in $((SECONDS - t_app)) s"

# The portable package: the program and everything it reads beside itself.
pkg=$out/package/conciliador
rm -rf "$out/package" "$out/conciliador-windows-x64.zip"
mkdir -p "$pkg"
x86_64-w64-mingw32-strip -o "$pkg/conciliador.exe" "$out/conciliador.exe"
cp -r "$out/static" "$pkg/static"
cp "$out/app_icon.ico" "$out/Mayor_Contable_Ejemplo.xlsx" "$out/Extracto_Bancario_Ejemplo.xlsx" "$pkg/"
# Notepad-friendly: UTF-8 with its mark, Windows line ends.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' scripts/windows/LEEME.txt; } >"$pkg/LEEME.txt"
(cd "$out/package" && zip -q -r -9 ../conciliador-windows-x64.zip conciliador)
echo "Package: $out/conciliador-windows-x64.zip ($(stat -c %s "$out/conciliador-windows-x64.zip") bytes)"

# The installer of the same files.
version=$(cat "$out/version.txt")
installer=$out/conciliador-$version-instalador.exe
rm -f "$out"/conciliador-*-instalador.exe
makensis -V2 -DVERSION="$version" -DPACKAGE_DIR="$repo/$pkg" -DOUT_FILE="$repo/$installer" scripts/windows/installer.nsi
echo "Installer: $installer ($(stat -c %s "$installer") bytes)"

if ((run_tests)); then
  ./scripts/windows/test_wine.sh "$out/package/conciliador/conciliador.exe"
  ./scripts/windows/test_installer.sh "$installer" "$version"
fi
echo "Done in $((SECONDS - t_start)) s"
