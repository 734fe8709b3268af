#!/usr/bin/env bash
# Records 6 s of a beep pattern fed in 0.5 s and 2 s pieces at 8 and 48 kHz
# and prints how much of each the take kept: one line per case from
# burst_capture (whose "held" argument also records pieces longer than the
# recorder's stall time-out).
#
#   bench/audio/bursts.sh [build dir] [pieces...]   (default build-rel; 0.5 2)
#
# It runs on a private PulseAudio server of its own, stopped by its pid at the
# end; QUELVO_PULSE_LOG=FILE keeps the server's -vvvv log (each stream's
# buffer attributes, what it dropped).
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
shift || true
pieces=("$@")
[ ${#pieces[@]} -gt 0 ] || pieces=(0.5 2)
program="$build/bench/audio/burst_capture"
[ -x "$program" ] || { echo "no burst_capture at $program" >&2; exit 2; }

. "$top/bench/audio/private_env.sh"
start_private_server "${QUELVO_PULSE_LOG:-$tmp/pulse.log}" -vvvv
cd "$tmp/work"
for rate in 8000 48000; do
  for piece in "${pieces[@]}"; do
    "$program" "$rate" "$piece" 6 2>"$tmp/err.log" || { echo "rate $rate pieces $piece: failed" >&2; cat "$tmp/err.log" >&2; }
  done
done
