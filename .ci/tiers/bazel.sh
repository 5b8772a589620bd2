#!/usr/bin/env bash
# packages: bazel-bootstrap bazel-bootstrap-data libxml2-utils
# Bazel tier: the harness installed into a workspace (.ci/bazel) that builds with no network, then
#   - the example suite sharded over three processes: every listed case ran in exactly one shard;
#   - --test_filter (TESTBRIDGE_TEST_ONLY): only the matching case ran; --test_filter=a:b over the three
#     shards ran both parts, each once; a filter that matches no case fails the target;
#   - a target with a failing case fails, and its test.xml, read by xmllint and Python's xml.etree, is
#     the target's suite with real times, the failure's first line as its message and the whole report
#     as its text, and a skipped element with its reason for a skipped and an ignored case;
#   - with TEST_KEEP_HOMES, that case's home is kept in the test's outputs under the default sandbox;
#   - a target whose case sleeps past its time: the run's deadline, a little before TEST_TIMEOUT, ends
#     it first; the target fails and its test.xml names the case;
#   - a sharded target whose case hangs in a child process: the deadline ends the child and removes
#     the home, the shard's test.xml names the hanging case, and no process and no home is left.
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
cp -r examples/notes/transcripts "$ws/"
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
listed=$(TEST_TRANSCRIPTS_DIR=. bazel-bin/notes_suite --list --format terse | sed -n 's/^\(.*\): test$/\1/p' | sort)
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

# Bazel's C++ users join filters with ':'; each part selects across the shards, every case once.
bazel test //:notes_suite --test_filter=added_notes:usage_error
ran=$(ran_cases $logs/notes_suite/shard_*_of_3/test.log)
if [ "$ran" != "$(printf '%s\n' add_without_text_is_a_usage_error added_notes_are_listed_in_order)" ]; then
  printf 'the filter added_notes:usage_error ran over three shards:\n%s\n' "$ran"
  exit 1
fi
echo "a filter of two parts ran both matching cases over three shards, each once"

# A mistyped filter is a red target, not a green one that ran nothing.
status=0
bazel test //:notes_suite --test_filter=added_notes:no_such_case || status=$?
if [ "$status" -ne 3 ]; then
  echo "a filter that matches no case ended bazel with status $status, not 3"
  exit 1
fi
grep -q '^error: TESTBRIDGE_TEST_ONLY .*nothing matches "no_such_case"' $logs/notes_suite/shard_1_of_3/test.log || {
  printf 'no error for the filter that matches nothing:\n%s\n' "$(cat $logs/notes_suite/shard_1_of_3/test.log)"
  exit 1
}
echo "a filter part that matches no case fails the target with an error naming it"

status=0
bazel test //:failing || status=$?
if [ "$status" -ne 3 ]; then
  echo "a failing target ended bazel with status $status, not 3"
  exit 1
fi
xmllint --noout $logs/failing/test.xml
python3 - $logs/failing/test.xml <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
suites = root.findall("testsuite")
assert len(suites) == 1, suites
suite = suites[0]
assert suite.get("name") == "//:failing", suite.attrib
got = tuple(suite.get(k) for k in ("tests", "failures", "errors", "skipped"))
assert got == ("4", "1", "0", "2"), got
cases = {c.get("name"): c for c in suite.findall("testcase")}
assert sorted(cases) == ["fails_on_purpose", "ignored_by_its_marker", "passes", "skips_itself"], sorted(cases)
for name, case in cases.items():
    float(case.get("time"))
assert float(cases["fails_on_purpose"].get("time")) > 0, cases["fails_on_purpose"].attrib
failure = cases["fails_on_purpose"].find("failure")
assert failure.get("message") == "this case fails on purpose", failure.attrib
for part in ("what the case printed\n", "panicked at", "this case fails on purpose\nwith a second line\n"):
    assert part in failure.text, (part, failure.text)
assert cases["skips_itself"].find("skipped").get("message") == "needs a network", cases["skips_itself"]
assert cases["ignored_by_its_marker"].find("skipped").get("message") == "waits for a fix"
assert cases["passes"].find("failure") is None and cases["passes"].find("skipped") is None
PY
echo "a failing target fails, and its test.xml names the target, times each case, gives the failure's"
echo "message and report, and the reasons of the skipped cases"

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
bazel test //:sleeping --test_timeout=5 || status=$?
if [ "$status" -ne 3 ]; then
  echo "a target past its time ended bazel with status $status"
  exit 1
fi
xmllint --noout $logs/sleeping/test.xml
# The deadline's own test.xml, not Bazel's generic one: the case named as a failure.
names_the_hanging_case() {
  python3 - "$@" <<'PY'
import sys
import xml.etree.ElementTree as ET
name = sys.argv[1]
found = []
for path in sys.argv[2:]:
    for case in ET.parse(path).getroot().iter("testcase"):
        failure = case.find("failure")
        if case.get("name") == name and failure is not None:
            found.append(failure.get("message"))
assert len(found) == 1, (name, found)
assert found[0].startswith("the run's deadline passed while this case ran (for "), found
PY
}
names_the_hanging_case sleeps_past_the_limit $logs/sleeping/test.xml
grep -q "^error: the run's deadline (a little before TEST_TIMEOUT, 3.00 s after the start) passed" \
  $logs/sleeping/test.log || { printf 'no deadline message:\n%s\n' "$(cat $logs/sleeping/test.log)"; exit 1; }
echo "a target past its time is ended by the deadline, and its test.xml names the case"

# A shard whose case waits on a child process past the run's deadline (3 s for a timeout of 5): the
# deadline ends the child and removes the case's home before the process goes, and before Bazel's
# timeout would (by SIGTERM, which does the same, or a kill). The case's child recorded the home. The sandbox
# is kept (--sandbox_debug), so that the directory the home was made in (TEST_TMPDIR, inside it) is
# still there to show whether the home went.
record="$work/hang"
mkdir "$record"
status=0
bazel test //:hanging --test_timeout=5 --sandbox_debug --test_env=HANG_RECORD="$record" || status=$?
if [ "$status" -ne 3 ]; then
  echo "a sharded target past its time ended bazel with status $status"
  exit 1
fi
test -s "$record/home" || { echo "the hanging case did not reach its child"; exit 1; }
names_the_hanging_case hangs_in_a_child $logs/hanging/shard_*_of_2/test.xml
# Every process of the shard (the test program and the child) carries HANG_RECORD in its environment.
# Bazel may still be reaping for a moment after it reports.
left=
for _ in $(seq 50); do
  left=$(grep -l -s -z -x -F "HANG_RECORD=$record" /proc/[0-9]*/environ || true)
  [ -z "$left" ] && break
  sleep 0.1
done
if [ -n "$left" ]; then
  printf 'processes of the timed-out shard are left:\n'
  for e in $left; do p=${e#/proc/}; p=${p%/environ}; ps -o pid,ppid,args -p "$p" || true; done
  exit 1
fi
home=$(cat "$record/home")
if [ -e "$home" ]; then
  echo "the home of the hanging case is left: $home"
  exit 1
fi
# The directory the home was made in outlives the test, so the home's absence is the program's doing.
if [ ! -d "$(dirname "$home")" ]; then
  echo "the directory of the hanging case's home ($home) is gone too: the check proves nothing"
  exit 1
fi
echo "a sharded target ended by the deadline in a child process names the case in its test.xml and"
echo "leaves no process and no home"
cd "$root"
