#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time, starting from its seed corpus and its kept crash inputs.
# Not part of CI: the normal build replays the committed inputs instead.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 600, all targets)
#
# New corpus entries go to build-fuzz/fuzz/corpus-<target>/, crash inputs to
# build-fuzz/fuzz/artifacts-<target>/. Keep a fixed crash's input in
# fuzz/regressions/<target>/ so the replay test guards it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(audio_reader ogg_decode)
fi
build=${PARLANDO_FUZZ_BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPARLANDO_FUZZ=ON -DPARLANDO_BUILD_QT=OFF -DPARLANDO_BUILD_TESTS=OFF
for target in "${targets[@]}"; do
  cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"
  work="$build/fuzz/corpus-$target"
  artifacts="$build/fuzz/artifacts-$target/"
  mkdir -p "$work" "$artifacts"
  seeds=("fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && seeds+=("fuzz/regressions/$target")
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "$build/fuzz/fuzz_$target" "$work" "${seeds[@]}" \
    -max_total_time="$seconds" -max_len=16384 -artifact_prefix="$artifacts" -print_final_stats=1
done
