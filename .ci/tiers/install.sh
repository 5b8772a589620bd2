#!/usr/bin/env bash
# Install tier: the harness installed from a clean build into a temporary prefix, then the example
# project built against that package and run through CTest with one discovered test per case, whose
# names must match the suite's own listing.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$work/build" -G Ninja
cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/prefix"

cmake -S examples/notes -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
cmake --build "$work/example"
ctest --test-dir "$work/example" --output-on-failure

listed=$("$work/example/notes_suite" --list --format terse | sed -n 's/^\(.*\): \(test\|benchmark\)$/notes.\1/p' | sort)
discovered=$(ctest --test-dir "$work/example" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
if [ "$listed" != "$discovered" ] || [ -z "$listed" ]; then
  printf 'discovered tests do not match the listing\nlisted:\n%s\ndiscovered:\n%s\n' "$listed" "$discovered"
  exit 1
fi
echo "discovered $(wc -l <<<"$discovered") cases, as listed"
