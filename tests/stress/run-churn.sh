#!/usr/bin/env bash
# In-process lifecycle churn under AddressSanitizer and LeakSanitizer (default 1000 cycles):
#   tests/stress/run-churn.sh [--cycles N] [--prebuilt BUILD_DIR]
# Without --prebuilt it first builds build/asan. Fails on a leak, a left voice thread or heap growth.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
cycles=1000 build=""

while [ $# -gt 0 ]; do
    case "$1" in
        --cycles) cycles="$2"; shift 2 ;;
        --prebuilt) build="$2"; shift 2 ;;
        *) echo "run-churn.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -z "$build" ]; then
    "$here/build-sanitized.sh" address
    build="$root/build/asan"
fi

export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
exec "$build/tests/stress/velmora_churn" --cycles "$cycles"
