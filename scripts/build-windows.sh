#!/usr/bin/env bash
# Cross-builds the Windows x64 modules with Debian's MinGW-w64 into build/windows, from the same
# sources and shared code target as the Linux build, everything linked statically:
#   build/windows/plugin/Velmora_artefacts/Release/VST3/Velmora.vst3  (Contents/x86_64-win/Velmora.vst3)
#   build/windows/plugin/Velmora_artefacts/Release/VST/Velmora.dll
# and the programs the Wine tests run (velmora-host.exe, velmora-editor-window.exe).
# Debian has no libpng or libjpeg for MinGW: the first build makes static ones from Debian's
# source packages in build/windows/image-libs.
#   build-windows.sh --setup   only installs what the build needs
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${VELMORA_JOBS:-$(nproc)}"
build="$root/build/windows"
libs="$build/image-libs"
prefix="$libs/prefix"

"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev \
    src:libpng1.6 src:libjpeg-turbo
[ "${1:-}" != "--setup" ] || exit 0

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_WINDOWS_PREFIX="$prefix")

if [ ! -f "$prefix/lib/libjpeg.a" ] || [ ! -f "$prefix/lib/libpng16.a" ] || [ ! -f "$prefix/include/jpegint.h" ]; then
    echo "Building static libjpeg and libpng for Windows from Debian's sources in $libs"
    rm -rf "$libs"
    mkdir -p "$libs/src"
    (cd "$libs/src" && apt-get source -qq libjpeg-turbo libpng1.6) >"$libs/apt-source.log" 2>&1 \
        || { cat "$libs/apt-source.log" >&2; exit 1; }
    jpeg_src="$(find "$libs/src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)"
    png_src="$(find "$libs/src" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)"
    if [ -z "$jpeg_src" ] || [ -z "$png_src" ]; then
        echo "build-windows.sh: apt-get source gave no libjpeg-turbo or libpng1.6 sources in $libs/src" >&2
        exit 1
    fi

    cmake -S "$jpeg_src" -B "$libs/build/jpeg" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    cmake --build "$libs/build/jpeg" --parallel "$jobs" >/dev/null
    cmake --install "$libs/build/jpeg" >/dev/null
    # The framework's JPEG loader reads libjpeg's internal declarations too.
    cp "$jpeg_src/jpegint.h" "$prefix/include/"

    cmake -S "$png_src" -B "$libs/build/png" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >/dev/null
    cmake --build "$libs/build/png" --parallel "$jobs" >/dev/null
    cmake --install "$libs/build/png" >/dev/null
fi

# Debian's framework config lives in the multiarch library folder, outside the cross find roots.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -1)")"

cmake -S "$root" -B "$build" "${cross[@]}" -DJUCE_DIR="$juce_dir" -DVELMORA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target Velmora_VST3 Velmora_VST velmora-host velmora-editor-window
