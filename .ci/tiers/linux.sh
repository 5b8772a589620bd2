#!/usr/bin/env bash
# Linux tier: the README's test command, which builds and runs every test.
set -euo pipefail
cmake -S . -B build -G Ninja && cmake --build build && ctest --test-dir build --output-on-failure
