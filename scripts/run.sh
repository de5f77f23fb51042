#!/usr/bin/env bash
# Installs what is missing, builds the service and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMO_TESTS=OFF >/dev/null
cmake --build build/release --target vellumo-desktop
exec build/release/vellumo-desktop
