#!/usr/bin/env bash
# Starts the studio (the sanitizer build) again and again with a recording
# running, ends it with SIGTERM once audio reaches the file, and counts the
# runs that exit cleanly: exit code 0, a finished WAV file, and no report
# from the sanitizers or the sound back end on the way out.
#
#   bench/audio/exit_loop.sh [runs] [build dir]     (default 100, build-asan)
#
# It runs inside a private environment of its own: a temporary home and
# settings, and a private PulseAudio server stopped by its pid at the end.
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-100}"
build="${2:-$top/build-asan}"
studio="$build/app/quelvo"
[ -x "$studio" ] || { echo "no studio at $studio" >&2; exit 2; }

. "$top/bench/audio/private_env.sh"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0:malloc_context_size=10"
export QUELVO_RECORD_AT_START=1
start_private_server "$tmp/pulse.log"
cd "$tmp/work"
wav="$tmp/work/test.wav"   # the first-run recording path: the working folder

clean=0
for i in $(seq 1 "$runs"); do
  rm -f "$wav"
  "$studio" >"$tmp/out.log" 2>&1 &
  pid=$!
  # Audio on disk (the sink writes each buffer at once), bounded at 30 s.
  for _ in $(seq 1 300); do
    [ -f "$wav" ] && [ "$(stat -c %s "$wav")" -gt 4044 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  # Bounded: a run that hangs is killed and counted as not clean.
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  finished=$(python3 - "$wav" <<'PY'
import os, struct, sys
p = sys.argv[1]
try:
    b = open(p, 'rb').read()
except OSError:
    print(0); sys.exit()
ok = len(b) > 44 and b[:4] == b'RIFF' and struct.unpack('<I', b[4:8])[0] == len(b) - 8
print(1 if ok else 0)
PY
)
  if [ "$rc" -eq 0 ] && [ "$finished" = 1 ] && \
     ! grep -qiE "AddressSanitizer|LeakSanitizer|runtime error|Assertion|abort" "$tmp/out.log"; then
    clean=$((clean + 1))
  else
    echo "run $i: exit $rc, finished file $finished" >&2
    grep -iE "AddressSanitizer|LeakSanitizer|runtime error|Assertion|abort" "$tmp/out.log" | head -3 >&2
  fi
done
echo "$clean of $runs runs clean"
