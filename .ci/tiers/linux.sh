#!/usr/bin/env bash
# Linux tier: the README's test command, which builds and runs every test.
set -euo pipefail
cmake -S . -B build -G Ninja -DPELLIMO_BUILD_TESTS=ON && cmake --build build
# The failed tests' output is repeated at the end, where a long log's reader looks first.
ctest --test-dir build --output-on-failure -j "$(nproc)" || { .ci/failed-tests build; exit 1; }
