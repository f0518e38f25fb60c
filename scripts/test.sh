#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Ardour for the end-to-end sessions; for the editor in a real window Xvfb, xdotool, ImageMagick
# for screenshots and Tesseract to read the value popup's text; libXtst for the benchmark, which
# drags the editor's knobs with the X pointer.
"$root/scripts/setup.sh" ardour xvfb xdotool imagemagick tesseract-ocr tesseract-ocr-eng fonts-dejavu-core \
    libxtst-dev

jobs="${VELMORA_JOBS:-$(nproc)}"
build="$root/build/release"

# --- Windows modules (build/windows) -------------------------------------------------------
# Cross-built on two fifths of the compile jobs (about its share of the compiling) while the
# builds below use the rest, in a process group of its own that ends with this script; the main
# ctest run tests them under Wine.
"$root/scripts/setup.sh" wine wine64 xvfb xdotool imagemagick
"$root/scripts/build-windows.sh" --setup
test_jobs="$jobs"
windows_jobs=$(( (jobs * 2 + 4) / 5 ))
jobs=$(( jobs - windows_jobs > 0 ? jobs - windows_jobs : 1 ))
mkdir -p "$root/build"
windows_log="$root/build/windows.log"
VELMORA_JOBS="$windows_jobs" setsid "$root/scripts/build-windows.sh" >"$windows_log" 2>&1 &
windows_pid=$!
trap 'kill -- "-$windows_pid" 2>/dev/null || true' EXIT
# ---------------------------------------------------------------------------------------------

# --- Sanitizer builds (tests/stress, tests/fuzz) --------------------------------------------
# ThreadSanitizer (build/tsan) and AddressSanitizer + UBSan + libFuzzer (build/asan), each with
# only the programs it runs. The main ctest run below runs them for a short fixed time, so its
# summary is the last word.
VELMORA_JOBS="$jobs" "$root/tests/stress/build-sanitized.sh" thread
VELMORA_JOBS="$jobs" "$root/tests/stress/build-sanitized.sh" address
sanitizer_builds=(-DVELMORA_TSAN_BUILD="$root/build/tsan" -DVELMORA_ASAN_BUILD="$root/build/asan")
# ---------------------------------------------------------------------------------------------

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${sanitizer_builds[@]}" \
    -DVELMORA_WINDOWS_BUILD="$root/build/windows" >/dev/null
cmake --build "$build" --parallel "$jobs"

if ! wait "$windows_pid"; then
    tail -n 40 "$windows_log" >&2
    echo "test.sh: the Windows build failed; its whole output is in $windows_log" >&2
    exit 1
fi

ctest --test-dir "$build" --output-on-failure --parallel "$test_jobs"
