"""End-to-end runs of the built intake program in each report form, read back by real parsers.

Usage: report_forms_e2e.py <scenario>. The program comes from REPORT_PELLIMO (prefixed by REPORT_EMULATOR when
set, for cross builds), the CLI under test from BUILT_BIN_tav, both set by CTest.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from xml.dom import minidom

CASES = ["message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"]
UNSTABLE = ["-Zunstable-options"]
SUMMARY_OK = r"test result: ok\. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in \d+\.\d\ds"


def program():
    return shlex.split(os.environ.get("REPORT_EMULATOR", "")) + [os.environ["REPORT_PELLIMO"]]


def run(args, env_extra=None, **kwargs):
    env = dict(os.environ)
    env["UNSTABLE_OVERRIDE"] = "1"
    env.update(env_extra or {})
    return subprocess.run(program() + args, env=env, capture_output="stdout" not in kwargs, **kwargs)


def check(condition, what, result=None):
    if not condition:
        detail = ""
        if result is not None:
            detail = "\nstatus %s\nstdout %r\nstderr %r" % (result.returncode, result.stdout, result.stderr)
        sys.exit("FAILED: " + what + detail)


def json_events(stdout):
    check(stdout.endswith(b"\n"), "the JSON stream ends with a line feed")
    return [json.loads(line) for line in stdout.decode("utf-8").split("\n")[:-1]]


def scenario_pretty():
    r = run([])
    check(r.returncode == 0, "a passing run exits with 0", r)
    text = r.stdout.decode()
    lines = "".join(r"test %s \.\.\. ok\n" % "(\\w+)" for _ in CASES)
    m = re.fullmatch("\nrunning 3 tests\n" + lines + "\n" + SUMMARY_OK + "\n\n", text)
    check(m and sorted(m.groups()) == CASES, "pretty run: three ok lines and the summary", r)

    r = run(["--test-threads", "1", "--report-time"] + UNSTABLE)
    lines = "".join(r"test %s \.\.\. ok <\d+\.\d{3}s>\n" % name for name in CASES)
    check(re.fullmatch("\nrunning 3 tests\n" + lines + "\n" + SUMMARY_OK + "\n\n", r.stdout.decode()),
          "serial pretty run with times, in registry order", r)


def scenario_terse():
    r = run(["-q"])
    check(r.returncode == 0 and re.fullmatch("\nrunning 3 tests\n\\.\\.\\.\n" + SUMMARY_OK + "\n\n", r.stdout.decode()),
          "terse run: three dots and the summary", r)


def scenario_json():
    r = run(["--format", "json", "--report-time", "--show-output", "--shuffle-seed", "7"] + UNSTABLE)
    check(r.returncode == 0, "JSON run exits with 0", r)
    events = json_events(r.stdout)
    check(events[0] == {"type": "suite", "event": "started", "test_count": 3, "shuffle_seed": 7}, "suite started", r)
    started = [e["name"] for e in events if e["type"] == "test" and e["event"] == "started"]
    results = [e for e in events if e["type"] == "test" and e["event"] != "started"]
    check(sorted(started) == CASES, "one started event per case", r)
    check(sorted(e["name"] for e in results) == CASES, "one result per case", r)
    for e in results:
        check(e["event"] == "ok" and isinstance(e["exec_time"], (int, float)) and list(e)[:3] == ["type", "name", "event"],
              "result members", r)
    last = events[-1]
    check(last["type"] == "suite" and last["event"] == "ok" and last["passed"] == 3 and last["failed"] == 0
          and last["filtered_out"] == 0 and "exec_time" in last, "suite finished", r)

    r = run(["--format", "json", "--list"] + UNSTABLE)
    events = json_events(r.stdout)
    check(r.returncode == 0 and len(events) == 5, "JSON listing: five lines", r)
    check([e["name"] for e in events[1:4]] == CASES and all(e["type"] == "test" and e["ignore"] is False
                                                            and e["ignore_message"] == "" for e in events[1:4]),
          "JSON listing entries", r)
    check(events[4] == {"type": "suite", "event": "completed", "tests": 3, "benchmarks": 0, "total": 3, "ignored": 0},
          "JSON listing counts", r)


def scenario_junit():
    r = run(["--format", "junit"] + UNSTABLE)
    check(r.returncode == 0 and r.stdout.count(b"\n") == 1 and r.stdout.endswith(b"\n"), "JUnit: one line", r)
    suite = minidom.parseString(r.stdout).getElementsByTagName("testsuite")[0]
    check([suite.getAttribute(a) for a in ("failures", "tests", "skipped")] == ["0", "3", "0"], "suite counts", r)
    cases = suite.getElementsByTagName("testcase")
    check(sorted(c.getAttribute("name") for c in cases) == CASES, "three test cases", r)
    check(all(c.getAttribute("classname") == "integration" and c.getAttribute("time") == "0" and not c.childNodes
              for c in cases), "integration cases without time or children", r)

    r = run(["--format", "junit", "--list"] + UNSTABLE)
    check(r.stdout.decode() == "".join(n + ": test\n" for n in CASES) + "\n3 tests, 0 benchmarks\n",
          "the JUnit listing is the pretty one", r)


def scenario_failing():
    # Without the CLI every case fails with a panic report in its captured output.
    missing = {"BUILT_BIN_tav": os.path.join(tempfile.gettempdir(), "no-such-dir", "tav")}
    r = run(["--format", "junit"] + UNSTABLE, missing)
    check(r.returncode == 101, "a failing run exits with 101", r)
    suite = minidom.parseString(r.stdout).getElementsByTagName("testsuite")[0]
    check(suite.getAttribute("failures") == "3", "three failures", r)
    for case in suite.getElementsByTagName("testcase"):
        out = "".join(n.data for n in case.getElementsByTagName("system-out")[0].childNodes if hasattr(n, "data"))
        check(case.getElementsByTagName("failure")[0].getAttribute("type") == "assert" and "panicked at" in out,
              "failure element and captured panic report", r)

    r = run(["--format", "json"] + UNSTABLE, missing)
    failed = [e for e in json_events(r.stdout) if e["type"] == "test" and e["event"] == "failed"]
    check(r.returncode == 101 and len(failed) == 3 and all("panicked at" in e["stdout"] for e in failed),
          "JSON failures carry their output", r)

    r = run(["-q"], missing)
    text = r.stdout.decode()
    check(r.returncode == 101 and "\nfailures:\n" in text and text.count(" --- FAILED\n") == 3
          and "test result: FAILED. 0 passed; 3 failed;" in text, "terse failures", r)


def scenario_io_errors():
    with open(os.devnull if os.name == "nt" else "/dev/full", "wb") as full:
        for args, message in ((["--list"], "error: io error when listing tests: "),
                              ([], "error: an I/O error occurred while running the tests: "),
                              (["--help"], "error: io error when writing the help: ")):
            r = run(args, stdout=full, stderr=subprocess.PIPE)
            check(r.returncode == 101 and r.stderr.decode().startswith(message) and r.stderr.endswith(b"\n"),
                  "stdout on /dev/full: %s" % args, r)
    for args, message in ((["--format", "json"] + UNSTABLE, "error: an I/O error occurred while running the tests: "),
                          (["--help"], "error: io error when writing the help: ")):
        r = run(args, stdout=None, stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1))
        check(r.returncode == 101 and r.stderr.decode().startswith(message), "closed stdout: %s" % args, r)
    # A log file opened while standard output is closed must not take its place.
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "run.log")
        for args in ([], ["--list"]):
            r = run(["--logfile", log] + args, stdout=None, stderr=subprocess.PIPE,
                    preexec_fn=lambda: os.close(1))
            with open(log) as f:
                logged = f.read()
            check(r.returncode == 101 and "running" not in logged and ": test\n" not in logged,
                  "closed stdout with a log file %s: log %r" % (args, logged), r)


def scenario_logfile():
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "run.log")
        with open(log, "w") as f:
            f.write("old contents\n")
        r = run(["--logfile", log, "--report-time"] + UNSTABLE)
        check(r.returncode == 0, "run with a log file", r)
        with open(log) as f:
            lines = f.read().splitlines()
        check(sorted(re.sub(r" <\d+\.\d{3}s>$", "", l) for l in lines) == ["ok " + n for n in CASES],
              "one timed line per result, old contents gone: %r" % lines, r)

        r = run(["--logfile", log, "--list"])
        with open(log) as f:
            check(f.read() == "".join("test %s\n" % n for n in CASES), "listing log lines", r)

        r = run(["--logfile", os.path.join(tmp, "missing", "run.log")])
        check(r.returncode == 101 and r.stdout == b"" and "error: an I/O error occurred while running the tests: "
              in r.stderr.decode(), "a log file that cannot be created stops the run before any output", r)


if __name__ == "__main__":
    globals()["scenario_" + sys.argv[1]]()
