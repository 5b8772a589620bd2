#!/usr/bin/env bash
# Plain tier: every unit of the tests' build compiled on its own, with no unity build and no
# precompiled header, so that a file that forgets an #include fails here even though the builds of
# the other tiers hide it. Only the compile is checked (tools/check_plain_units.py); the other tiers
# build, link and run everything.
set -euo pipefail
cmake -S . -B build-plain -G Ninja -DPELLIMO_BUILD_TESTS=ON -DPELLIMO_UNITY_BUILD=OFF \
  -DPELLIMO_PRECOMPILED_HEADERS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
python3 tools/check_plain_units.py build-plain
