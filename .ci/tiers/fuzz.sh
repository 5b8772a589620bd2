#!/usr/bin/env bash
# packages: clang-16 libclang-rt-16-dev
# Fuzz tier: builds the libFuzzer targets (fuzz/) and runs each for a short time from its committed
# seed corpus. A finding (crash, sanitizer report, failed property, timeout) fails the tier and leaves
# the input that caused it in the artifact folder. FUZZ_SECONDS sets the time per target; a target runs
# on one thread, so FUZZ_JOBS targets (the processor count by default) run at a time.
set -euo pipefail
seconds=${FUZZ_SECONDS:-12}
jobs=${FUZZ_JOBS:-$(nproc)}
# clang 16 is the oldest Debian clang whose std::source_location works with the installed libstdc++.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLIMO_FUZZ=ON -DPELLIMO_BUILD_TESTS=OFF
# Only the targets: one per seed folder, named as it.
targets=()
for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
cmake --build build-fuzz --target "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/pellimo-fuzz.XXXXXX")

# One target: new inputs go to the scratch folder, so the committed seeds stay as they are.
fuzz_one() {
  local target=$1
  mkdir -p "$work/$target"
  local status=0
  build-fuzz/"$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/$target-" "$work/$target" "fuzz/corpus/$target/" > "$work/$target.log" 2>&1 ||
    status=$?
  echo "$status" > "$work/$target.status"
}

# Start the targets `jobs` at a time, then report each in order once all have ended.
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  echo "::: $target for $seconds s"
  fuzz_one "$target" &
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status")" != 0 ]; then
    tail -n 60 "$work/$target.log"
    echo "::: $target found a fault; the input is in $work"
    status=1
    continue
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" || true
done
[ $status -ne 0 ] || rm -rf "$work"
exit $status
