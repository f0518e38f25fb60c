#!/usr/bin/env bash
# Fuzzes the processor's state input (host state and preset files) for a fixed time:
#   tests/fuzz/run-fuzz.sh [--seconds N] [--jobs N] [--prebuilt BUILD_DIR] [--work DIR]
# Without --prebuilt it first builds build/asan. The inputs in regressions/ run first, once each.
# The seeds are written fresh into WORK/seeds;
# the corpus grows in WORK/corpus (default work folder: BUILD_DIR/fuzz-work) and crashing
# inputs land in WORK as crash-*. Exits non-zero on a crash, an input that takes more than two
# seconds, a sanitizer report (leaks included) or a failed expectation.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds=30 jobs=1 build="" work=""

while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --prebuilt) build="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        *) echo "run-fuzz.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

if [ -z "$build" ]; then
    "$root/tests/stress/build-sanitized.sh" address
    build="$root/build/asan"
fi

work="${work:-$build/fuzz-work}"
mkdir -p "$work/corpus"
rm -rf "$work/seeds"

export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

"$build/tests/fuzz/velmora_fuzz_seeds" "$work/seeds"

# Inputs that once broke reading, each run once before the campaign.
"$build/tests/fuzz/velmora_state_fuzzer" -timeout=2 "$here"/regressions/*.blob

fork=()
[ "$jobs" -gt 1 ] && fork=(-fork="$jobs")
marker="$work/.started"
touch "$marker"

# Each input has two seconds: a state read never takes that long, so a slower one is a hang.
# Leaks are left to LeakSanitizer at the end of each fuzzing process: checking after every
# input that allocates more than it frees (the processor keeps the last state read) would scan
# the whole heap each time and cost most of the campaign.
status=0
"$build/tests/fuzz/velmora_state_fuzzer" "${fork[@]}" \
    -max_total_time="$seconds" -timeout=2 -detect_leaks=0 -rss_limit_mb=4096 -max_len=65536 \
    -dict="$here/state.dict" -artifact_prefix="$work/" -print_final_stats=1 \
    "$work/corpus" "$work/seeds" || status=$?

# In fork mode libFuzzer 14 ends a campaign that ran out of time with the time-out code (70)
# even when no input timed out; only an input it saved says otherwise.
if [ "$status" -eq 70 ] && [ "$jobs" -gt 1 ] \
   && [ -z "$(find "$work" -maxdepth 1 -newer "$marker" \( -name 'timeout-*' -o -name 'crash-*' -o -name 'oom-*' -o -name 'leak-*' \) -print -quit)" ]; then
    status=0
fi

exit "$status"
