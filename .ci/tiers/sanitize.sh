#!/usr/bin/env bash
# Sanitizer tier: the whole CTest suite built with the address and undefined-behaviour sanitizers, then
# with the thread sanitizer, each in a build tree of its own. Every process writes its reports, the
# test programs' children included, to files in a fresh folder, so that a child's report cannot hide
# behind a failure a test expects; any report fails the tier. A child that a test aborts on purpose
# (terminate_in_noexcept) dies by SIGABRT without a report, so it does not count.
set -euo pipefail

# One sanitizer build: name, sanitizers (PELLIMO_SANITIZE), then the variables that take the
# sanitizer's options.
run_sanitizer() {
  local name=$1 sanitizers=$2
  shift 2
  local dir=build-$name
  local reports
  reports=$(mktemp -d "${TMPDIR:-/tmp}/pellimo-$name-reports.XXXXXX")
  echo "::: $name: build in $dir, reports in $reports"
  # -O1 keeps the instrumented tests quick without hiding the stack traces; line tables are all the
  # reports need.
  # Each GoogleTest program runs as two entries that share its cases, not a process per case: a
  # sanitized process takes tens of milliseconds to start and end.
  cmake -S . -B "$dir" -G Ninja -DPELLIMO_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 "-DPELLIMO_SANITIZE=$sanitizers" -DPELLIMO_TEST_PROGRAM_SHARDS=2
  cmake --build "$dir"
  local status=0
  env "${@/@REPORTS@/$reports}" ctest --test-dir "$dir" --output-on-failure -j2 || { status=$?; .ci/failed-tests "$dir"; }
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

run_sanitizer asan "address;undefined" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=@REPORTS@/asan \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=@REPORTS@/ubsan
# atexit_sleep_ms=0: the runtime otherwise sleeps a second in every process that exits while other
# threads live, which every program with a launch does (its pipe workers wait for the next launch).
run_sanitizer tsan thread \
  TSAN_OPTIONS=second_deadlock_stack=1:atexit_sleep_ms=0:log_path=@REPORTS@/tsan
