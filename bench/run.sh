#!/usr/bin/env bash
# Builds the release program and prints every benchmark's figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh bench
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMO_TESTS=OFF >/dev/null
cmake --build build/release
build/release/bench-startup build/release/vellumo-desktop
bench/pair_throughput.sh build/release/vellumo-desktop
bench/site.sh build/release/vellumo-desktop
bench/workspace.sh build/release/vellumo-desktop
