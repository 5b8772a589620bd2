#!/usr/bin/env bash
# packages: hyperfine catch2 doctest-dev libbenchmark-dev time bats
# Benchmark tier: builds every benchmark program and runs each once at a tiny size, so that none of
# them can rot. The figures of such a run mean nothing; nothing here is timed against a limit. It builds
# in the README's build tree, whose libraries the linux tier has built already, and then sets the tree's
# options back as the README's test command leaves them (the benchmark build turns the tests off).
set -euo pipefail
PELLIMO_BENCH_BUILD=build bench/run.sh --smoke
cmake -S . -B build -G Ninja -DPELLIMO_BUILD_TESTS=ON -DPELLIMO_BUILD_BENCH=OFF >/dev/null
