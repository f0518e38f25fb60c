#!/usr/bin/env bash
# Builds one sanitizer configuration with Debian's clang, and only the programs it runs:
#   build-sanitized.sh thread    build/tsan: velmora_stress (ThreadSanitizer)
#   build-sanitized.sh address   build/asan: velmora_churn, velmora_state_fuzzer, velmora_fuzz_seeds
#                                (AddressSanitizer with LeakSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# The whole framework is compiled with the sanitizer too, so its threads and atomics are seen.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kind="${1:?usage: build-sanitized.sh thread|address}"
jobs="${VELMORA_JOBS:-$(nproc)}"

case "$kind" in
    thread)
        build="$root/build/tsan"
        flags="-fsanitize=thread"
        targets=(velmora_stress)
        ;;
    address)
        build="$root/build/asan"
        flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
        targets=(velmora_churn velmora_state_fuzzer velmora_fuzz_seeds)
        ;;
    *)
        echo "build-sanitized.sh: unknown kind $kind (thread or address)" >&2
        exit 2
        ;;
esac

common="-g1 -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags $common" -DCMAKE_CXX_FLAGS="$flags $common" \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
    -DVELMORA_SANITIZE="$kind" -DVELMORA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
