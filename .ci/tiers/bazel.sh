#!/usr/bin/env bash
# packages: bazel-bootstrap bazel-bootstrap-data libxml2-utils
# Bazel tier: the harness installed into a workspace (.ci/bazel) that builds with no network, then
#   - the example suite sharded over three processes: every listed case ran in exactly one shard;
#   - --test_filter (TESTBRIDGE_TEST_ONLY): only the matching case ran;
#   - a target with a failing case fails, and its test.xml holds the failure;
#   - with TEST_KEEP_HOMES, that case's home is kept in the test's outputs under the default sandbox;
#   - a target that runs out of time: Bazel reports the timeout and its test.xml parses.
set -euo pipefail
root=$PWD
work=$(mktemp -d)
ws="$work/ws"
cleanup() {
  (cd "$ws" 2>/dev/null && bazel shutdown >/dev/null 2>&1) || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The harness installed from the README's build tree, as the install tier installs it (after the linux
# tier, nothing is left to build).
cmake -S . -B build -G Ninja
cmake --build build
cp -r .ci/bazel "$ws"
cp examples/notes/notes.cpp examples/notes/suite.cpp "$ws/"
cmake --install build --prefix "$ws/harness" >/dev/null
cat >"$ws/.bazelrc" <<RC
startup --output_user_root=$work/bazel-out
build --nosandbox_debug --jobs=2 --local_cpu_resources=2
build --experimental_repository_disable_download --repository_cache=
RC
cd "$ws"
logs=bazel-testlogs

# The test's own report lines: "test NAME ... ok", "test NAME - should panic ... ok" and the like.
ran_cases() { sed -n 's/^test \([^ ]*\) .*\.\.\. .*/\1/p' "$@" | sort; }

bazel test //:notes_suite
listed=$(bazel-bin/notes_suite --list --format terse | sed -n 's/^\(.*\): test$/\1/p' | sort)
ran=$(ran_cases $logs/notes_suite/shard_*_of_3/test.log)
if [ "$listed" != "$ran" ] || [ -n "$(uniq -d <<<"$ran")" ]; then
  printf 'the shards did not run every case once\nlisted:\n%s\nran:\n%s\n' "$listed" "$ran"
  exit 1
fi
for xml in $logs/notes_suite/shard_*_of_3/test.xml; do xmllint --noout "$xml"; done
echo "three shards ran the $(wc -l <<<"$listed") listed cases, each once"

bazel test //:notes_suite --test_filter=added_notes --test_sharding_strategy=disabled
ran=$(ran_cases $logs/notes_suite/test.log)
if [ "$ran" != "added_notes_are_listed_in_order" ]; then
  printf 'the filter ran:\n%s\n' "$ran"
  exit 1
fi
echo "the filter ran only the matching case"

status=0
bazel test //:failing || status=$?
if [ "$status" -ne 3 ]; then
  echo "a failing target ended bazel with status $status, not 3"
  exit 1
fi
xmllint --noout $logs/failing/test.xml
grep -q 'failures="1"' $logs/failing/test.xml
echo "a failing target fails, and its test.xml holds the failure"

# Keep-homes under Bazel's default sandbox: the home moves into the test's undeclared outputs, which
# Bazel keeps after it deletes the sandbox, and the note names where it went.
status=0
bazel test //:failing --test_env=TEST_KEEP_HOMES=1 || status=$?
if [ "$status" -ne 3 ]; then
  echo "a failing target with kept homes ended bazel with status $status, not 3"
  exit 1
fi
kept=$(sed -n 's/^note: the home of this failing case is kept: //p' $logs/failing/test.log)
case "$kept" in
  */test.outputs/*) ;;
  *) printf 'the kept home is not in the test outputs:\n%s\n' "$(cat $logs/failing/test.log)"; exit 1 ;;
esac
home=${kept##*/}
# Bazel zips the outputs (outputs.zip) or leaves them as files, by version and flags.
if [ -f $logs/failing/test.outputs/outputs.zip ]; then
  listed=$(python3 -m zipfile -l $logs/failing/test.outputs/outputs.zip)
  grep -q "$home/left/behind.txt" <<<"$listed" || { printf 'outputs.zip lacks the home:\n%s\n' "$listed"; exit 1; }
else
  test -f "$logs/failing/test.outputs/$home/left/behind.txt" || { echo "the kept home $home is not in the outputs"; exit 1; }
fi
echo "a failing case's home is kept in the test's outputs, where the note says"

status=0
bazel test //:sleeping --test_timeout=3 || status=$?
if [ "$status" -ne 3 ]; then
  echo "a target past its time ended bazel with status $status"
  exit 1
fi
xmllint --noout $logs/sleeping/test.xml
echo "a target past its time leaves a test.xml that parses"
cd "$root"
