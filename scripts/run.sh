#!/usr/bin/env bash
# Builds both plug-in modules and renders a short MIDI phrase through each of them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target Velmora_VST3 Velmora_VST velmora-host

artefacts="$build/plugin/Velmora_artefacts/Release"
out="$root/out"
mkdir -p "$out"
"$build/tools/host/velmora-host" render --plugin "$artefacts/VST3/Velmora.vst3" --phrase demo --rate 44100 --block 512 --out "$out/velmora-vst3.wav"
"$build/tools/host/velmora-host" render --plugin "$artefacts/VST/Velmora.so" --phrase demo --rate 44100 --block 512 --out "$out/velmora-vst2.wav"
echo "Rendered $out/velmora-vst3.wav and $out/velmora-vst2.wav"
