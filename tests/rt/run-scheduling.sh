#!/usr/bin/env bash
# Runs velmora_rt_scheduling as users' systems have it, on one core and on two:
#   within-limit     an unprivileged user whose real-time priority limit (50) is below what the
#                    voice threads once asked for, the audio thread real-time inside it (40):
#                    the voices at the audio thread's priority, no block longer than its
#                    duration.
#   below-requester  an audio thread made real-time (60) by a privileged helper, as rtkit does,
#                    in a process that may take no more than 50 itself: the voices at 50, below
#                    it, and no block longer than its duration.
#   no-realtime      an unprivileged user with no real-time priority at all: ordinary audio and
#                    voice threads, no block waiting more than a few milliseconds.
# Where the system lets no one raise the real-time priority limit (a container without the
# resource capability), the first two run with the limit the system has: within-limit as the
# privileged user, below-requester with voices that get no real-time priority at all.
# Needs root to set limits and change user; exits 77 (skipped) otherwise.
#
#   run-scheduling.sh PROGRAM CASE
set -euo pipefail
program="$1"
case_name="$2"

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: setting limits and changing user needs root"
    exit 77
fi

for tool in prlimit setpriv taskset; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done

nobody="$(id -u nobody)"
nogroup="$(id -g nobody)"
cores="$(nproc)"
last=$((cores - 1))
unprivileged=(setpriv --reuid="$nobody" --regid="$nogroup" --clear-groups)

limit=(prlimit --rtprio=50:50)
if ! prlimit --rtprio=50:50 true 2>/dev/null; then
    echo "note: the real-time priority limit cannot be raised here; its hard limit is $(ulimit -Hr)"
    limit=()
fi

run() {
    local cpus="$1"; shift
    echo "== $case_name on cpu(s) $cpus: $*"
    local status=0
    "$@" || status=$?
    [ "$status" -eq 0 ] || exit "$status"
}

for cpus in "$last" "$((last - 1)),$last"; do
    [ "$cores" -ge 2 ] || [ "$cpus" = "$last" ] || continue

    case "$case_name" in
        within-limit)
            if [ ${#limit[@]} -gt 0 ]; then
                run "$cpus" "${limit[@]}" "${unprivileged[@]}" taskset -c "$cpus" \
                    "$program" --audio-policy fifo --audio-priority 40 --expect same
            else
                run "$cpus" taskset -c "$cpus" "$program" --audio-policy fifo --audio-priority 40 --expect same
            fi ;;
        below-requester)
            if [ ${#limit[@]} -gt 0 ]; then
                run "$cpus" "${limit[@]}" taskset -c "$cpus" \
                    "$program" --audio-policy fifo --audio-priority 60 --drop-to "$nobody" --expect below
            else
                # Ordinary voices: held, like the no-realtime case, to waits of a few milliseconds.
                run "$cpus" taskset -c "$cpus" \
                    "$program" --audio-policy fifo --audio-priority 60 --drop-to "$nobody" --expect ordinary \
                    --budget-ms 10
            fi ;;
        no-realtime)
            run "$cpus" prlimit --rtprio=0:0 "${unprivileged[@]}" taskset -c "$cpus" \
                "$program" --audio-policy other --expect same --budget-ms 10 ;;
        *)
            echo "unknown case '$case_name'" >&2
            exit 2 ;;
    esac
done
