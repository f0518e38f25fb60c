#!/usr/bin/env bash
# Builds the plug-in modules and the benchmark, and measures Velmora beside Debian's Nekobi,
# amsynth and mda JX10, and Velmora's editor in a window. Extra arguments go to velmora-bench
# (see --help); figures also go to out/bench.json, and the ratios against their targets to
# the chart out/bench-ratios.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# libXtst: the editor's knobs are dragged with the X pointer.
"$root/scripts/setup.sh" dpf-plugins-vst amsynth mda-lv2 xvfb libxtst-dev

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "${VELMORA_JOBS:-$(nproc)}" --target Velmora_VST3 Velmora_VST velmora-bench
mkdir -p "$root/out"
bench=("$build/bench/velmora-bench" --out "$root/out/bench.json" --chart "$root/out/bench-ratios.png" "$@")

# The editor's figures need an X display: without one, the run gets a private Xvfb.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a --server-args="-screen 0 1280x800x24 -nolisten tcp" "${bench[@]}"
fi
exec "${bench[@]}"
