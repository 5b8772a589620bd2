#!/usr/bin/env bash
# Linux tier: the README's test command, which builds and runs every test.
set -euo pipefail
cmake -S . -B build -G Ninja -DPELLIMO_BUILD_TESTS=ON && cmake --build build && ctest --test-dir build --output-on-failure -j "$(nproc)"
