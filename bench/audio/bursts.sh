#!/usr/bin/env bash
# Records 6 s of a beep pattern fed in 0.5 s and 2 s pieces at 8 and 48 kHz
# (and pieces longer than the capture's buffer) and prints how much of each
# the take kept: one line per case from burst_capture.
#
#   bench/audio/bursts.sh [build dir] [pieces...]   (default build-rel; 0.5 2 3)
#
# It runs on a private PulseAudio server of its own, stopped by its pid at the
# end; QUELVO_PULSE_LOG=FILE keeps the server's -vvvv log (each stream's
# buffer attributes, what it dropped).
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$top/build-rel}" && pwd)"
shift || true
pieces=("$@")
[ ${#pieces[@]} -gt 0 ] || pieces=(0.5 2 3)
program="$build/bench/audio/burst_capture"
[ -x "$program" ] || { echo "no burst_capture at $program" >&2; exit 2; }

tmp="$(mktemp -d /tmp/quelvo-bursts.XXXXXX)"
pa_pid=""
cleanup() {
  [ -n "$pa_pid" ] && kill "$pa_pid" 2>/dev/null && wait "$pa_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/home" "$tmp/config" "$tmp/run" "$tmp/pulse" "$tmp/work"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
export QT_QPA_PLATFORM=offscreen PULSE_SERVER="unix:$tmp/pulse/native"
log="${QUELVO_PULSE_LOG:-$tmp/pulse.log}"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit -vvvv \
  --load="module-null-sink sink_name=out" \
  --load="module-native-protocol-unix socket=$tmp/pulse/native auth-anonymous=1" >"$log" 2>&1 &
pa_pid=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
cd "$tmp/work"
for rate in 8000 48000; do
  for piece in "${pieces[@]}"; do
    "$program" "$rate" "$piece" 6 2>"$tmp/err.log" || { echo "rate $rate pieces $piece: failed" >&2; cat "$tmp/err.log" >&2; }
  done
done
