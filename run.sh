#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the workstation.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLARY_TESTS=OFF >/dev/null
cmake --build build-release --target pellary
exec ./build-release/src/App/pellary "$@"
