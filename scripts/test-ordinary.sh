#!/usr/bin/env bash
# Builds the workstation and its tests as a user builds them (RelWithDebInfo, no sanitizers, in build-rel) and
# runs every test there. The sanitizers change what the memory allocator and the dynamic loader do (addresses
# kept back after a free, symbols bound at once), so a fault may show in one build and not in the other. The
# benchmarks are built too, not run, so that every change keeps them compiling and linking.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLARY_TESTS=ON -DPELLARY_BENCH=ON >/dev/null
cmake --build build-rel
export QT_QPA_PLATFORM=offscreen
exec ./tests/run-services.sh ctest --test-dir build-rel --output-on-failure -j "$(nproc)" "$@"
