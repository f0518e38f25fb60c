#!/usr/bin/env bash
# The threading stress under ThreadSanitizer for a fixed time (default 20 s):
#   tests/stress/run-stress.sh [--seconds N] [--seed N] [--prebuilt BUILD_DIR]
# Without --prebuilt it first builds build/tsan. Fails on any ThreadSanitizer report.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds=20 seed=1 build=""

while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --seed) seed="$2"; shift 2 ;;
        --prebuilt) build="$2"; shift 2 ;;
        *) echo "run-stress.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -z "$build" ]; then
    "$here/build-sanitized.sh" thread
    build="$root/build/tsan"
fi

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$here/tsan.supp ${TSAN_OPTIONS:-}"
exec "$build/tests/stress/velmora_stress" --seconds "$seconds" --seed "$seed"
