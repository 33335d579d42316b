#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, starts a private
# sound server and runs every test; then runs the Qt-free code's tests again under
# ThreadSanitizer and under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
build=${PARLANDO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARLANDO_WERROR=ON
cmake --build "$build" -j "$jobs"

snd=$(mktemp -d /tmp/parlando-sound.XXXXXX)
trap 'scripts/sound-server.sh stop "$snd"' EXIT
eval "$(scripts/sound-server.sh start "$snd")"

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The worker-thread code without Qt (Debian's Qt is not instrumented for the sanitizers).
for san in thread address,undefined; do
  dir="$build-${san%%,*}"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPARLANDO_WERROR=ON \
    -DPARLANDO_BUILD_QT=OFF -DPARLANDO_SANITIZE="$san"
  cmake --build "$dir" -j "$jobs"
  TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE no-sanitizer
done
echo "All tests passed."
