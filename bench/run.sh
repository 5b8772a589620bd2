#!/usr/bin/env bash
# Builds the benchmark programs in build-bench/ and prints the side-by-side tables:
#
#   bench/run.sh                 the full run (10,000-case programs; on two cores about ten minutes
#                                to build them, then ten to time them)
#   bench/run.sh --smoke         tiny sizes, every program once (what CI runs)
#
# Other arguments go to bench/run.py (for example --rounds 3). Needs hyperfine, catch2, doctest-dev,
# libgtest-dev, libbenchmark-dev and bats.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLIMO_BENCH_BUILD:-$root/build-bench}
sizes="3;1000;10000"
for arg in "$@"; do
  if [ "$arg" = --smoke ]; then sizes="3;20"; fi
done
cmake -S "$root" -B "$build" -G Ninja -DPELLIMO_BUILD_BENCH=ON -DPELLIMO_BUILD_TESTS=OFF \
  -DPELLIMO_BENCH_SIZES="$sizes" >/dev/null
cmake --build "$build" >/dev/null
exec python3 "$root/bench/run.py" "$build" --sizes "${sizes//;/,}" "$@"
