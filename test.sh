#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLARY_SANITIZE=ON -DPELLARY_TESTS=ON >/dev/null
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
exec ./tests/run-services.sh ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"
