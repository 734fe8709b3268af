# Sourced by the scripts beside it: a private environment under a temporary
# folder ($tmp: home, settings, runtime, work), removed on exit, and
#   start_private_server LOG [pulseaudio options...]
# which starts a PulseAudio server of its own there (a null sink "out"; its
# monitor the default input), stopped by its pid on exit.
tmp="$(mktemp -d /tmp/quelvo-bench.XXXXXX)"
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

start_private_server() {
  local log="$1"
  shift
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit "$@" \
    --load="module-null-sink sink_name=out" \
    --load="module-native-protocol-unix socket=$tmp/pulse/native auth-anonymous=1" >"$log" 2>&1 &
  pa_pid=$!
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-source out.monitor
}
