#!/usr/bin/env bash
# Install tier: the harness installed from a clean build into a temporary prefix, then each example
# project built against that package and run through CTest with one discovered test per case, whose
# names must match the suite's own listing.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$work/build" -G Ninja
cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/prefix"

# Each example project, built against the package and run through CTest; the discovered tests must be
# the suite's own listing, table rows included.
for example in notes:notes_suite sort:sort_suite; do
  name=${example%%:*}
  suite=${example##*:}
  cmake -S "examples/$name" -B "$work/$name" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
  cmake --build "$work/$name"
  ctest --test-dir "$work/$name" --output-on-failure

  listed=$("$work/$name/$suite" --list --format terse | sed -n "s/^\(.*\): \(test\|benchmark\)\$/$name.\1/p" | sort)
  discovered=$(ctest --test-dir "$work/$name" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
  if [ "$listed" != "$discovered" ] || [ -z "$listed" ]; then
    printf '%s: discovered tests do not match the listing\nlisted:\n%s\ndiscovered:\n%s\n' "$name" "$listed" "$discovered"
    exit 1
  fi
  echo "$name: discovered $(wc -l <<<"$discovered") cases, as listed"
done
