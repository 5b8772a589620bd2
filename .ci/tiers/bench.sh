#!/usr/bin/env bash
# packages: hyperfine catch2 doctest-dev libbenchmark-dev time bats
# Benchmark tier: builds every benchmark program and runs each once at a tiny size, so that none of
# them can rot. The figures of such a run mean nothing; nothing here is timed against a limit. It builds
# in the README's build tree, whose libraries the linux tier has built already (the tree's tests are
# turned off there, so it is the last tier to use it).
set -euo pipefail
PELLIMO_BENCH_BUILD=build bench/run.sh --smoke
