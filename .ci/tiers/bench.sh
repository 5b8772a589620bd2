#!/usr/bin/env bash
# packages: hyperfine catch2 doctest-dev libbenchmark-dev time bats
# Benchmark tier: builds every benchmark program and runs each once at a tiny size, so that none of
# them can rot. The figures of such a run mean nothing; nothing here is timed against a limit.
set -euo pipefail
PELLIMO_BENCH_BUILD=build-bench-smoke bench/run.sh --smoke
