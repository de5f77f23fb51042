#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, fuzzes each parser briefly and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUMO_SANITIZE=ON >/dev/null
cmake --build build/test
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
cd build/test
ctest --output-on-failure --parallel 2
