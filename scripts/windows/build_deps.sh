#!/usr/bin/env bash
# Builds the libraries conciliador.exe links, statically for
# x86_64-w64-mingw32, from Debian's source packages.
#
#   scripts/windows/build_deps.sh DEPS_DIR
#
# DEPS_DIR/prefix receives headers, static archives and pkg-config files;
# DEPS_DIR/src and DEPS_DIR/build hold the sources and build trees. Each
# library leaves a mark in DEPS_DIR/done, so an interrupted run resumes where
# it stopped; DEPS_DIR/prefix/.complete marks the whole set as built.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=${1:?usage: build_deps.sh DEPS_DIR}
mkdir -p "$root"
root=$(cd "$root" && pwd)
prefix=$root/prefix
src=$root/src
bld=$root/build
done_dir=$root/done
mkdir -p "$prefix"/{include,lib/pkgconfig,share/cmake} "$src" "$bld" "$done_dir"

triplet=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}
export CC=$triplet-gcc-posix CXX=$triplet-g++-posix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
toolchain=$here/mingw-w64-x86_64.cmake

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

log() { printf '[deps %s] %s\n' "$(date -u +%H:%M:%S)" "$*"; }

# ---------------------------------------------------------------- sources
# Source packages are fetched once through a temporary deb-src entry. When
# the newest version of a package cannot be downloaded (a mirror without the
# security pool), the older versions the index lists are tried in turn.
SOURCE_PACKAGES=(pugixml libzip pcre2 libxlsxwriter icu mupdf libjpeg-turbo openjpeg2 freetype harfbuzz
  jbig2dec libxml2 sqlite3)
src_list=/etc/apt/sources.list.d/conciliador-windows-src.sources

remove_src_list() {
  if [[ -f $src_list ]]; then
    $SUDO rm -f "$src_list"
    $SUDO apt-get update -qq || true
  fi
}

fetch_sources() {
  local missing=()
  for p in "${SOURCE_PACKAGES[@]}"; do
    [[ -f $src/$p.fetched ]] || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  log "fetching source packages: ${missing[*]}"
  trap remove_src_list EXIT
  $SUDO tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $SUDO apt-get update -qq
  for p in "${missing[@]}"; do
    local dir=$src/$p.pkg ok=0
    rm -rf "$dir"
    mkdir -p "$dir"
    for v in $(apt-cache showsrc "$p" | sed -n 's/^Version: //p' | sort -urV); do
      if (cd "$dir" && apt-get source -qq "$p=$v" >/dev/null 2>&1); then
        ok=1
        log "  $p $v"
        break
      fi
      rm -rf "${dir:?}"/*
    done
    ((ok)) || { echo "could not fetch the source package $p" >&2; exit 1; }
    touch "$src/$p.fetched"
  done
  remove_src_list
  trap - EXIT
}

# The unpacked source tree of a package (the one folder apt-get source made).
src_dir() {
  local d
  d=$(find "$src/$1.pkg" -mindepth 1 -maxdepth 1 -type d | head -n1)
  [[ -n $d ]] || { echo "no source tree for $1" >&2; exit 1; }
  echo "$d"
}

# Runs a step once: step NAME FUNCTION.
step() {
  if [[ -f $done_dir/$1 ]]; then return 0; fi
  local t0=$SECONDS
  log "building $1"
  "$2"
  touch "$done_dir/$1"
  log "built $1 in $((SECONDS - t0)) s"
}

cmake_build() {  # cmake_build NAME SOURCE_DIR [cmake options...]
  local name=$1 dir=$2
  shift 2
  rm -rf "${bld:?}/$name"
  cmake -S "$dir" -B "$bld/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DWIN_DEPS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "$@" >"$bld/$name.log" 2>&1
  cmake --build "$bld/$name" -j"$jobs" >>"$bld/$name.log" 2>&1
  cmake --install "$bld/$name" >>"$bld/$name.log" 2>&1
}

# ---------------------------------------------------------------- libraries
build_headers() {
  # zlib comes from Debian's MinGW package; its static archive is copied in
  # so that nothing picks the import library of the DLL beside it.
  cp /usr/$triplet/lib/libz.a "$prefix/lib/"
  cp /usr/$triplet/include/zlib.h /usr/$triplet/include/zconf.h "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF
  # Header-only libraries are the host's (the same for every target).
  ln -sfn /usr/include/boost "$prefix/include/boost"
  ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"
  rm -rf "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

build_pugixml() { cmake_build pugixml "$(src_dir pugixml)" -DPUGIXML_BUILD_TESTS=OFF; }

build_libzip() {
  cmake_build libzip "$(src_dir libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_pcre2() {
  cmake_build pcre2 "$(src_dir pcre2)" -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_16=OFF \
    -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
    -DPCRE2_BUILD_TESTS=OFF
}

build_xlsxwriter() {
  cmake_build xlsxwriter "$(src_dir libxlsxwriter)" -DUSE_SYSTEM_MINIZIP=OFF -DUSE_DTOA_LIBRARY=ON \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}

build_libxml2() {
  cmake_build libxml2 "$(src_dir libxml2)" -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF \
    -DLIBXML2_WITH_CATALOG=OFF
}

build_sqlite3() {
  # The source tree makes its single-file form with tclsh; that file is
  # then compiled for Windows.
  local dir out=$bld/sqlite3
  dir=$(src_dir sqlite3)
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$out" && CC=gcc CXX=g++ "$dir/configure" --disable-tcl --disable-readline >"$out.log" 2>&1 &&
    make sqlite3.c >>"$out.log" 2>&1)
  $CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -c "$out/sqlite3.c" -o "$out/sqlite3.o"
  $triplet-ar rcs "$prefix/lib/libsqlite3.a" "$out/sqlite3.o"
  cp "$out/sqlite3.h" "$dir/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null || cp "$out/sqlite3.h" "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
Name: SQLite
Description: SQL database engine
Version: $(cat "$dir/VERSION")
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

build_jpeg() {
  cmake_build jpeg "$(src_dir libjpeg-turbo)" -DWITH_SIMD=OFF -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF
}

build_openjpeg() {
  cmake_build openjpeg "$(src_dir openjpeg2)" -DBUILD_CODEC=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_TESTING=OFF \
    -DBUILD_DOC=OFF
}

build_freetype() {
  cmake_build freetype "$(src_dir freetype)" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
}

build_harfbuzz() {
  cmake_build harfbuzz "$(src_dir harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF \
    -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF -DHB_BUILD_UTILS=OFF
}

build_jbig2dec() {
  # No CMake or configured build in the package: its library files are
  # compiled directly.
  local dir out=$bld/jbig2dec f
  dir=$(src_dir jbig2dec)
  rm -rf "$out"
  mkdir -p "$out"
  for f in jbig2 jbig2_arith jbig2_arith_iaid jbig2_arith_int jbig2_generic jbig2_halftone jbig2_huffman \
    jbig2_hufftab jbig2_image jbig2_mmr jbig2_page jbig2_refinement jbig2_segment jbig2_symbol_dict jbig2_text; do
    $CC -O2 -DHAVE_STDINT_H -Dinline=inline -c "$dir/$f.c" -o "$out/$f.o"
  done
  $triplet-ar rcs "$prefix/lib/libjbig2dec.a" "$out"/*.o
  cp "$dir/jbig2.h" "$prefix/include/"
}

build_gumbo_stub() {
  # Debian's gumbo-parser source is not always served. MuPDF includes
  # gumbo.h for its HTML5 reader, which this program does not use (PDF only),
  # so the host's header and a stub that reports every parse as failed stand
  # in for it.
  cp /usr/include/gumbo.h /usr/include/tag_enum.h "$prefix/include/" 2>/dev/null ||
    cp /usr/include/gumbo.h "$prefix/include/"
  $CC -O2 -I"$prefix/include" -c "$here/gumbo_stub.c" -o "$bld/gumbo_stub.o"
  $triplet-ar rcs "$prefix/lib/libgumbo.a" "$bld/gumbo_stub.o"
  cat >"$prefix/lib/pkgconfig/gumbo.pc" <<EOF
prefix=$prefix
Name: gumbo
Description: stand-in for the HTML5 parser (no HTML support)
Version: 0.10.1
Libs: -L\${prefix}/lib -lgumbo
Cflags: -I\${prefix}/include
EOF
}

build_mupdf() {
  local dir out=$bld/mupdf f
  dir=$(src_dir mupdf)
  rm -rf "$out"
  mkdir -p "$out"
  # PDF text only: no JavaScript, colour management, HTML, or the large
  # CJK fonts; those features are off on Linux too or unused by the program.
  local xcflags=(-I"$prefix/include" -DFZ_ENABLE_ICC=0 -DFZ_ENABLE_JS=0 -DFZ_ENABLE_HTML=0 -DFZ_ENABLE_EPUB=0
    -DFZ_ENABLE_SVG=0 -DFZ_ENABLE_CBZ=0 -DFZ_ENABLE_IMG=0 -DFZ_ENABLE_OFFICE=0 -DFZ_ENABLE_XPS=0
    -DTOFU -DTOFU_CJK -DNOTO_SMALL -DOPJ_STATIC -DHAVE_STDINT_H)
  (cd "$dir" && make -j"$jobs" OS=mingw64-cross CC="$CC" CXX="$CXX" LD="$CC" AR=$triplet-ar \
    OUT="$out" build=release HAVE_OBJCOPY=no USE_SYSTEM_LIBS=yes USE_SYSTEM_MUJS=yes USE_SYSTEM_LCMS2=yes \
    SYS_LCMS2_CFLAGS= SYS_MUJS_CFLAGS= SYS_JBIG2DEC_CFLAGS= SYS_FREETYPE_CFLAGS="$(pkg-config --cflags freetype2)" \
    SYS_HARFBUZZ_CFLAGS="$(pkg-config --cflags harfbuzz)" SYS_OPENJPEG_CFLAGS="$(pkg-config --cflags libopenjp2)" \
    SYS_LIBJPEG_CFLAGS= SYS_ZLIB_CFLAGS= SYS_GUMBO_CFLAGS= HAVE_LIBCRYPTO=no HAVE_X11=no HAVE_GLUT=no \
    HAVE_CURL=no XCFLAGS="${xcflags[*]}" libs >"$out.log" 2>&1)
  cp "$out/libmupdf.a" "$out/libmupdf-third.a" "$prefix/lib/"
  cp -r "$dir/include/mupdf" "$prefix/include/"
  # The base-14 fonts come as generated C sources in this source package.
  mkdir -p "$out/fonts"
  for f in "$dir"/generated/resources/fonts/urw/*.cff.c; do
    $CC -O2 -c "$f" -o "$out/fonts/$(basename "$f" .c).o"
  done
  $triplet-ar rcs "$prefix/lib/libmupdf-fonts.a" "$out"/fonts/*.o
}

# ICU's cross build runs ICU's data tools on the build machine. Debian's
# icu-devtools of the same ICU version are those tools, so they stand in for
# a host build of ICU: a folder laid out as a host build's results (the tools
# in bin/, the settings the cross build reads in config/).
icu_conf=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex)

icu_tool() {
  local t
  for t in /usr/bin/$1 /usr/sbin/$1; do
    if [[ -x $t ]]; then
      echo "$t"
      return 0
    fi
  done
  echo "ICU's $1 is missing (Debian package icu-devtools)" >&2
  exit 1
}

build_icu_host() {
  local dir host=$bld/icu-host version tools t
  dir=$(src_dir icu)/source
  version=$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' "$dir/common/unicode/uvernum.h")
  tools=$(dpkg-query -W -f='${Version}' icu-devtools)
  if [[ ${tools%%-*} != "$version" ]]; then
    echo "icu-devtools $tools does not match the ICU source $version" >&2
    exit 1
  fi
  rm -rf "$host"
  mkdir -p "$host/bin" "$host/lib" "$host/config"
  for t in icupkg pkgdata genccode gencmn genrb; do
    ln -s "$(icu_tool $t)" "$host/bin/$t"
  done
  echo 'CURR_FULL_DIR?=$(shell pwd)' >"$host/config/icucross.inc"
  cat >"$host/config/icucross.mk" <<'MK'
CROSS_ICU_VERSION=72.1
TOOLEXEEXT=
TOOLBINDIR=$(cross_buildroot)/bin
TOOLLIBDIR=$(cross_buildroot)/lib
INVOKE=
PKGDATA_INVOKE=
MK
  sed -i "s/^CROSS_ICU_VERSION=.*/CROSS_ICU_VERSION=$version/" "$host/config/icucross.mk"
}

build_icu() {
  # Only the common library and the data are built: the program uses no
  # part of ICU's i18n library. The source package carries the data as one
  # prebuilt archive; it is cut down to what the program uses (the
  # converters, their alias table and the normalisation data) with icupkg
  # before the cross build packs it into a static library.
  local dir host=$bld/icu-host cross=$bld/icu-cross full=$bld/icu-full/icudt72l.dat
  dir=$(src_dir icu)/source
  local dat=$dir/data/in/icudt72l.dat icupkg=(env LD_LIBRARY_PATH="$host/lib" "$host/bin/icupkg")
  if [[ ! -f $full ]]; then
    mkdir -p "$(dirname "$full")"
    cp "$dat" "$full"
  fi
  "${icupkg[@]}" -l "$full" | grep -E '(\.cnv|cnvalias\.icu|\.nrm)$' >"$bld/icu-keep.txt"
  "${icupkg[@]}" -l "$full" | grep -vxF -f "$bld/icu-keep.txt" >"$bld/icu-drop.txt"
  rm -f "$dat"
  "${icupkg[@]}" -r "$bld/icu-drop.txt" "$full" "$dat"
  rm -rf "$cross"
  # Building part of the tree skips the top level, which makes these.
  mkdir -p "$cross/lib" "$cross/bin"
  (cd "$cross" && PYTHON=/usr/bin/python3 "$dir/configure" --host=$triplet --with-cross-build="$host" \
    --enable-static --disable-shared --with-data-packaging=static --disable-tools "${icu_conf[@]}" \
    --prefix="$prefix" >"$cross.log" 2>&1 &&
    make -j"$jobs" -C stubdata >>"$cross.log" 2>&1 &&
    make -j"$jobs" -C common >>"$cross.log" 2>&1 &&
    make -j"$jobs" -C data >>"$cross.log" 2>&1 &&
    make -C common install >>"$cross.log" 2>&1)
  # The data archive is named for the Windows linker's search ("lib" first).
  cp "$cross/lib/sicudt.a" "$prefix/lib/libsicudt.a"
  cp "$full" "$dat"
}

# pkg-config files written for static linking: every private dependency is
# listed as a public one, and the definitions that select the static form of
# a library's declarations go into its Cflags.
fix_pkgconfig() {
  local pc
  for pc in "$prefix"/lib/pkgconfig/*.pc; do
    if grep -q '^Libs.private:' "$pc"; then
      local priv
      priv=$(sed -n 's/^Libs.private:[[:space:]]*//p' "$pc")
      sed -i -e '/^Libs.private:/d' -e "s|^Libs:\\(.*\\)|Libs:\\1 $priv|" "$pc"
    fi
    if grep -q '^Requires.private:' "$pc"; then
      local req
      req=$(sed -n 's/^Requires.private:[[:space:]]*//p' "$pc")
      if grep -q '^Requires:' "$pc"; then
        sed -i -e '/^Requires.private:/d' -e "s|^Requires:\\(.*\\)|Requires:\\1, $req|" "$pc"
      else
        sed -i -e "s|^Requires.private:|Requires:|" "$pc"
      fi
    fi
  done
  grep -q -e '-DPCRE2_STATIC' "$prefix/lib/pkgconfig/libpcre2-8.pc" ||
    sed -i '/^Cflags:/ s/$/ -DPCRE2_STATIC/' "$prefix/lib/pkgconfig/libpcre2-8.pc"
  grep -q -e '-DLIBXML_STATIC' "$prefix/lib/pkgconfig/libxml-2.0.pc" ||
    sed -i '/^Cflags:/ s/$/ -DLIBXML_STATIC/' "$prefix/lib/pkgconfig/libxml-2.0.pc"
  # ICU's static archives carry an "s" before their names.
  for pc in icu-uc; do
    cat >"$prefix/lib/pkgconfig/$pc.pc" <<EOF
prefix=$prefix
Name: $pc
Description: International Components for Unicode (static)
Version: 72.1
Libs: -L\${prefix}/lib -lsicuuc -lsicudt
Cflags: -I\${prefix}/include -DU_STATIC_IMPLEMENTATION
EOF
  done
}

if [[ -f $prefix/.complete ]]; then
  log "libraries already built in $prefix"
  exit 0
fi
t_all=$SECONDS
fetch_sources
step headers build_headers
step icu-host build_icu_host
step icu build_icu
step pugixml build_pugixml
step libzip build_libzip
step pcre2 build_pcre2
step xlsxwriter build_xlsxwriter
step libxml2 build_libxml2
step sqlite3 build_sqlite3
step jpeg build_jpeg
step openjpeg build_openjpeg
step freetype build_freetype
step harfbuzz build_harfbuzz
step jbig2dec build_jbig2dec
step gumbo build_gumbo_stub
step mupdf build_mupdf
fix_pkgconfig
touch "$prefix/.complete"
log "all libraries built in $((SECONDS - t_all)) s"
