"""Runs the self-test program as a test runner does (XML_OUTPUT_FILE, TEST_TARGET, shards) and reads
every field a CI viewer shows back from the document, through xml.etree and, where installed, xmllint."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CASES = ["pass_prints_both_streams", "fail_first", "fail_non_text", "should_panic_not_panicking",
         "ignored_with_reason", "ignored_plain", "slow_case", "bench_sum"]
CLEARED = ["TESTBRIDGE_TEST_ONLY", "TEST_TARGET", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
           "TEST_THREADS", "TEST_SHUFFLE", "TEST_SHUFFLE_SEED", "TEST_NOCAPTURE", "TEST_PREMATURE_EXIT_FILE"]


def run(program, xml, extra_env):
    env = {k: v for k, v in os.environ.items() if k not in CLEARED}
    env.update(extra_env, XML_OUTPUT_FILE=xml)
    done = subprocess.run([program, "--exact", "--test-threads", "2"] + CASES, env=env, capture_output=True, timeout=120)
    assert done.returncode == 101, (done.returncode, done.stdout, done.stderr)
    if shutil.which("xmllint"):
        subprocess.run(["xmllint", "--noout", xml], check=True)
    return ET.parse(xml).getroot()


def cases_of(suite):
    return {case.get("name"): case for case in suite.findall("testcase")}


def check_counts(root):
    assert root.tag == "testsuites", root.tag
    suites = root.findall("testsuite")
    assert len(suites) == 1, suites
    suite = suites[0]
    cases = suite.findall("testcase")
    failures = sum(1 for c in cases if c.find("failure") is not None)
    skipped = sum(1 for c in cases if c.find("skipped") is not None)
    for element in (root, suite):
        got = (element.get("tests"), element.get("failures"), element.get("errors"), element.get("skipped"))
        assert got == (str(len(cases)), str(failures), "0", str(skipped)), (element.tag, got)
        float(element.get("time"))
    return suite


def main(program):
    with tempfile.TemporaryDirectory() as tmp:
        xml = os.path.join(tmp, "test.xml")
        root = run(program, xml, {"TEST_TARGET": "//pkg:suite"})
        suite = check_counts(root)
        assert suite.get("name") == "//pkg:suite" and root.get("name") == "//pkg:suite", suite.attrib
        cases = cases_of(suite)
        assert sorted(cases) == sorted(CASES), sorted(cases)

        # Real times, in seconds, for every case that ran; the slow case's shows its sleep.
        for name, case in cases.items():
            time = float(case.get("time"))
            if name.startswith("ignored"):
                assert time == 0, (name, time)
            else:
                assert time > 0, (name, time)
        assert 1.4 <= float(cases["slow_case"].get("time")) < 60, cases["slow_case"].attrib

        # A failure: its first line as the message, the whole report as the text.
        failure = cases["fail_first"].find("failure")
        assert failure.get("message") == "first failure message", failure.attrib
        assert "before the failure\n" in failure.text and "panicked at" in failure.text, failure.text
        assert "\nfirst failure message\n" in failure.text, failure.text
        failure = cases["should_panic_not_panicking"].find("failure")
        assert failure.get("message").startswith("test did not panic as expected at "), failure.attrib
        assert failure.text.startswith("note: test did not panic as expected"), failure.text
        failure = cases["fail_non_text"].find("failure")
        assert "\n" not in failure.get("message") and failure.get("message"), failure.attrib
        assert "<non-text panic payload>" in failure.text, failure.text

        # Skipped cases, with their reason when they have one.
        skipped = cases["ignored_with_reason"].find("skipped")
        assert skipped is not None and skipped.get("message") == "needs a network", cases["ignored_with_reason"]
        skipped = cases["ignored_plain"].find("skipped")
        assert skipped is not None and skipped.get("message") is None, skipped.attrib

        # A passing case's output.
        out = cases["pass_prints_both_streams"].find("system-out")
        assert out is not None and out.text.startswith("out line 1\n"), out

        # Without a target label the suite is named after the program; each shard's document counts
        # only the cases it ran.
        seen = []
        for index in range(2):
            shard_xml = os.path.join(tmp, "shard%d.xml" % index)
            root = run(program, shard_xml, {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": str(index),
                                            "TEST_SHARD_STATUS_FILE": os.path.join(tmp, "status")})
            suite = check_counts(root)
            expected = os.path.splitext(os.path.basename(program))[0]
            assert suite.get("name") == expected, (suite.get("name"), expected)
            seen += list(cases_of(suite))
        assert sorted(seen) == sorted(CASES), seen


if __name__ == "__main__":
    main(sys.argv[1])
