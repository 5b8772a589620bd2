#!/usr/bin/env bash
# packages: pkg-config
# Install tier: the harness installed into a temporary prefix from the README's build tree (build/,
# which the linux tier has built already; the bazel tier installs from it too); every installed name
# checked to be the harness's; the installed headers checked (each compiles on its own; none includes a
# test framework or an OS header); then each example built three ways: against the installed package,
# with the harness taken in by add_subdirectory (which builds the harness alone), and through
# pkg-config without CMake. Each CMake build runs its suite through CTest with one discovered test per
# case, whose names must match the suite's own listing. Last, the tutorial is pasted into a fresh
# directory and run, as a CTest test.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$PWD

cmake -S . -B build -G Ninja
cmake --build build
cmake --install build --prefix "$work/prefix"

# Nothing is installed under a name that another package in a shared prefix could hold: the headers
# are under include/harness/, the libraries are libharness_*, the package and pkg-config files harness.
strays=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' |
  grep -vE '^(include/harness/.*|lib[^/]*/(libharness_[a-z_]+\.a|cmake/harness/[^/]+|pkgconfig/harness(-main)?\.pc))$' || true)
if [ -n "$strays" ]; then
  printf 'installed under a name that is not the harness'"'"'s:\n%s\n' "$strays"
  exit 1
fi
echo "every installed name is the harness's"

# HARNESS_ONLY leaves the suite and the CLI out of the build (the parent project below builds the
# harness alone the same way); the older name PELLIMO_HARNESS_ONLY does the same.
for option in HARNESS_ONLY PELLIMO_HARNESS_ONLY; do
  rm -rf "$work/harness-only"
  cmake -S . -B "$work/harness-only" -G Ninja -D$option=ON >/dev/null
  if ninja -C "$work/harness-only" -t targets all | grep -qE '^(pellimo|tav):'; then
    echo "$option builds the suite or the CLI"
    exit 1
  fi
done

include="$work/prefix/include"
if grep -rEn '#\s*include\s*<(gtest/|gmock/|windows\.h|unistd\.h|pthread\.h|spawn\.h|fcntl\.h|sys/)' "$include"; then
  echo "an installed header includes a test framework or an OS header"
  exit 1
fi
# Compiled from the temporary directory: from the checkout, a quoted include would find the sources.
while read -r header; do
  printf '#include "%s"\n' "${header#"$include"/}" | (cd "$work" && g++ -std=c++20 -fsyntax-only -I"$include" -x c++ -) ||
    { echo "$header does not compile on its own"; exit 1; }
done < <(find "$include" -name '*.hpp')
echo "installed $(find "$include" -name '*.hpp' | wc -l) headers, each compiling on its own"

# Each case of a suite must be a discovered CTest test, under its listed name (table rows included).
check_discovery() {
  local build=$1 name=${2:-notes} suite=${3:-notes_suite}
  ctest --test-dir "$build" --output-on-failure
  listed=$("$build/$suite" --list --format terse | sed -n "s/^\(.*\): \(test\|benchmark\)\$/$name.\1/p" | sort)
  discovered=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort)
  if [ "$listed" != "$discovered" ] || [ -z "$listed" ]; then
    printf 'discovered tests do not match the listing\nlisted:\n%s\ndiscovered:\n%s\n' "$listed" "$discovered"
    exit 1
  fi
  echo "discovered $(wc -l <<<"$discovered") cases, as listed"
}

# 1. find_package against the installed package, for each example.
for example in notes:notes_suite sort:sort_suite; do
  name=${example%%:*}
  suite=${example##*:}
  cmake -S "examples/$name" -B "$work/$name" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
  cmake --build "$work/$name"
  check_discovery "$work/$name" "$name" "$suite"
done

# 2. The harness taken in with add_subdirectory: only the harness is built, beside the example.
mkdir -p "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
add_subdirectory("$root" harness)
add_subdirectory("$root/examples/notes" notes)
add_subdirectory("$root/examples/sort" sort)
CMAKE
cmake -S "$work/parent" -B "$work/parent-build" -G Ninja
cmake --build "$work/parent-build"
if [ -e "$work/parent-build/harness/pellimo" ] || [ -e "$work/parent-build/harness/tav" ]; then
  echo "add_subdirectory built the suite or the CLI"
  exit 1
fi
check_discovery "$work/parent-build/notes"
check_discovery "$work/parent-build/sort" sort sort_suite

# 3. pkg-config, with no CMake at all.
export PKG_CONFIG_PATH="$(dirname "$(find "$work/prefix" -name harness.pc)")"
mkdir -p "$work/pc"
# shellcheck disable=SC2046
g++ -o "$work/pc/notes" examples/notes/notes.cpp -std=c++20
g++ -o "$work/pc/notes_suite" examples/notes/suite.cpp $(pkg-config --cflags --libs harness-main)
# Built with no source root, the suite finds its transcript folder through the setting.
NOTES_BIN="$work/pc/notes" TEST_TRANSCRIPTS_DIR="$root/examples/notes" "$work/pc/notes_suite"
# The sort suite finds its snapshots under its source root and names its files relative to it: the
# one line the guide gives pkg-config users, run from the project's root.
(cd examples/sort &&
  g++ -std=c++20 -o "$work/pc/sort_suite" suite.cpp -fmacro-prefix-map="$PWD/"= -DHARNESS_SOURCE_DIR="\"$PWD\"" $(pkg-config --cflags --libs harness-main))
SORT_EXAMPLE_LEAK=from-the-parent "$work/pc/sort_suite"

# 4. The tutorial, pasted block by block into a fresh directory beside the harness's sources and run
# (tools/check_tutorial.py), as a CTest test.
mkdir -p "$work/tutorial"
cat >"$work/tutorial/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(tutorial_check NONE)
enable_testing()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME tutorial COMMAND "\${Python3_EXECUTABLE}" "$root/tools/check_tutorial.py" "$root")
set_tests_properties(tutorial PROPERTIES TIMEOUT 1800)
CMAKE
cmake -S "$work/tutorial" -B "$work/tutorial-build" >/dev/null
ctest --test-dir "$work/tutorial-build" --output-on-failure
