#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while,
# starting from the seeds in tests/fuzz-seeds/<target>/.
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUMO_FUZZ=ON -DVELLUMO_TESTS=OFF >/dev/null
targets=()
for src in fuzz/*.cpp; do targets+=("fuzz-$(basename "$src" .cpp)"); done
cmake --build "$build" --target "${targets[@]}"
for target in "${targets[@]}"; do
  name="${target#fuzz-}"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  [[ -d "tests/fuzz-seeds/$name" ]] && cp -n "tests/fuzz-seeds/$name"/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  "$build/$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>"$build/$name.log" || {
    tail -n 40 "$build/$name.log"
    echo "fuzz target $name failed" >&2
    exit 1
  }
  grep -E '^Done|^#[0-9]+.*DONE' "$build/$name.log" | tail -n 1 || true
done
