#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, starts a private
# sound server and a private X display (Xvfb) and runs every test; then runs the Qt-free
# code's tests again under ThreadSanitizer and under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
build=${PARLANDO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLANDO_WERROR=ON
cmake --build "$build" -j "$jobs"

snd=$(mktemp -d /tmp/parlando-sound.XXXXXX)
xdir=$(mktemp -d /tmp/parlando-x.XXXXXX)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$xdir"
  scripts/sound-server.sh stop "$snd"
}
trap cleanup EXIT
eval "$(scripts/sound-server.sh start "$snd")"

# A private X display for the tests that look at video frames (Qt's offscreen platform
# draws none). Xvfb picks a free display number and writes it to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$xdir/display" >"$xdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$xdir/display" ] && break
  sleep 0.05
done
[ -s "$xdir/display" ] || { echo "test.sh: Xvfb did not start:" >&2; cat "$xdir/xvfb.log" >&2; exit 1; }
PARLANDO_TEST_DISPLAY=":$(head -n1 "$xdir/display")"
export PARLANDO_TEST_DISPLAY

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The worker-thread code without Qt (Debian's Qt is not instrumented for the sanitizers).
for san in thread address,undefined; do
  dir="$build-${san%%,*}"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARLANDO_WERROR=ON \
    -DPARLANDO_BUILD_QT=OFF -DPARLANDO_SANITIZE="$san"
  cmake --build "$dir" -j "$jobs"
  TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE no-sanitizer
done
echo "All tests passed."
