#!/usr/bin/env bash
# Builds Qt's qtbase for x86_64-w64-mingw32 from Debian's own source package,
# with Debian's patches applied, and prints the install prefix. The result is
# cached outside the work tree, keyed by this recipe and the toolchain file,
# so it is built once per machine.
#
#   scripts/lib/cross-qt.sh            builds if needed, prints the prefix
#
# KVT_CROSS_CACHE chooses the cache folder (default /var/cache/kvt-name-zurazazivar).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"

qt_version=6.4.2
cache="${KVT_CROSS_CACHE:-/var/cache/kvt-name-zurazazivar}"
key="$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)"
prefix="$cache/qt-$qt_version-mingw-$key"

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work"
cd "$work"

# Debian's source package, fetched through a private sources list and apt
# state, so the machine's own apt configuration stays as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root")
echo "== cross Qt: fetching Debian's qt6-base source ==" >&2
apt-get -q "${apt_opts[@]}" update >&2
# dpkg-source applies every patch in debian/patches/series, security fixes
# included, as it unpacks.
apt-get -q "${apt_opts[@]}" source "qt6-base" >&2
src="$(find "$work" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)"
[ -n "$src" ] || { echo "cross Qt: no qt6-base-$qt_version source unpacked" >&2; exit 1; }
echo "cross Qt: $(basename "$src"), $(grep -vc '^#' "$src/debian/patches/series") Debian patches applied" >&2

echo "== cross Qt: configuring ==" >&2
mkdir -p "$work/build"
cd "$work/build"
# Only what the program and its tests use. The +dfsg tarball has no
# src/3rdparty/wintab, hence no tablet events; Direct2D stays on because the
# windows platform plugin needs the DirectWrite font database it brings.
"$src/configure" -prefix "$prefix" -release -shared \
    -xplatform win32-g++ -qt-host-path /usr \
    -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-icu -no-zstd -no-libjpeg -no-vulkan \
    -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre \
    -no-feature-sql -no-feature-network -no-feature-printsupport \
    -no-feature-concurrent -no-feature-xml \
    -no-feature-tabletevent -no-feature-direct2d1_1 \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2

echo "== cross Qt: building ==" >&2
cmake --build . --parallel "$(nproc)" >&2
cmake --install . >&2
touch "$prefix/.complete"
cd /
rm -rf "$work"
echo "$prefix"
