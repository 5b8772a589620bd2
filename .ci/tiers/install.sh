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

# The installed headers are the public face: each finds its own includes among them, and none
# includes GoogleTest or an OS header.
include_dir="$work/prefix/include"
faults=$(grep -rEn '^\s*#\s*include\s*<(gtest/|gmock/|windows\.h|unistd\.h|pthread\.h|sys/)' "$include_dir" || true)
while IFS= read -r header; do
  while IFS= read -r included; do
    [ -f "$include_dir/$included" ] || faults+=$'\n'"$header includes $included, which is not installed"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$header")
done < <(find "$include_dir" -name '*.hpp')
if [ -n "$faults" ]; then
  printf 'installed headers that are not a closed public face:\n%s\n' "$faults"
  exit 1
fi
echo "installed $(find "$include_dir" -name '*.hpp' | wc -l) public headers"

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
