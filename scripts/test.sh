#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Ardour for the end-to-end sessions; for the editor in a real window Xvfb, xdotool, ImageMagick
# for screenshots and Tesseract to read the value popup's text.
"$root/scripts/setup.sh" ardour xvfb xdotool imagemagick tesseract-ocr tesseract-ocr-eng fonts-dejavu-core

jobs="$(nproc)"
build="$root/build/release"

# --- Sanitizer builds (tests/stress, tests/fuzz) --------------------------------------------
# ThreadSanitizer (build/tsan) and AddressSanitizer + UBSan + libFuzzer (build/asan), each with
# only the programs it runs. The main ctest run below runs them for a short fixed time, so its
# summary is the last word.
VELMORA_JOBS="$jobs" "$root/tests/stress/build-sanitized.sh" thread
VELMORA_JOBS="$jobs" "$root/tests/stress/build-sanitized.sh" address
sanitizer_builds=(-DVELMORA_TSAN_BUILD="$root/build/tsan" -DVELMORA_ASAN_BUILD="$root/build/asan")
# ---------------------------------------------------------------------------------------------

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${sanitizer_builds[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
