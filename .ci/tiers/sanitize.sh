#!/usr/bin/env bash
# Sanitizer tier: the whole CTest suite built with the address and undefined-behaviour sanitizers, then
# with the thread sanitizer, each in a build tree of its own. Every process writes its reports, the
# test programs' children included, to files in a fresh folder, so that a child's report cannot hide
# behind a failure a test expects; any report fails the tier. A child that a test aborts on purpose
# (terminate_in_noexcept) dies by SIGABRT without a report, so it does not count.
#
# The address build is also the plain build: one unit per file and no precompiled header, so that a
# file that forgets an #include fails here even though the unity builds elsewhere hide it.
set -euo pipefail

# One sanitizer build: name, compiler flags, the variable that takes the options, the options.
run_sanitizer() {
  local name=$1 flags=$2 build_options=$3
  shift 3
  local dir=build-$name
  local reports
  reports=$(mktemp -d "${TMPDIR:-/tmp}/pellimo-$name-reports.XXXXXX")
  echo "::: $name: build in $dir, reports in $reports"
  # -O1 keeps the instrumented tests quick without hiding the stack traces.
  cmake -S . -B "$dir" -G Ninja -DPELLIMO_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags -O1" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" $build_options
  cmake --build "$dir"
  local status=0
  env "${@/@REPORTS@/$reports}" ctest --test-dir "$dir" --output-on-failure -j2 || status=$?
  if compgen -G "$reports/*" > /dev/null; then
    echo "::: $name: sanitizer reports:"
    for report in "$reports"/*; do
      echo "--- $report"
      cat "$report"
    done
    status=1
  fi
  rm -rf "$reports"
  return $status
}

common="-fno-omit-frame-pointer"
run_sanitizer asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined $common" \
  "-DPELLIMO_UNITY_BUILD=OFF -DPELLIMO_PRECOMPILED_HEADERS=OFF" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=@REPORTS@/asan \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=@REPORTS@/ubsan
run_sanitizer tsan "-fsanitize=thread $common" "" \
  TSAN_OPTIONS=second_deadlock_stack=1:log_path=@REPORTS@/tsan
