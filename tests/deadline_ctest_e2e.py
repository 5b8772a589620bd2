"""Cases that hang under CTest with a TIMEOUT, through harness_discover_tests: the run's deadline ends them
before CTest's own end (a kill below CMake 3.27) comes, names them on standard error, and leaves no home
and no running CLI behind. The CLI is found through the variable that the function's PROGRAMS sets.

The built intake program (DEADLINE_PELLIMO) is discovered in a small project of its own, its CLI the fake
(DEADLINE_FAKE_TAV) made to hang; DEADLINE_SOURCE_DIR is this repository, for the CMake function.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

CASES = ["message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"]
TIMEOUT = 6


def fail(what, detail=""):
    sys.exit("FAILED: " + what + ("\n" + detail if detail else ""))


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def main():
    source = os.environ["DEADLINE_SOURCE_DIR"]
    with tempfile.TemporaryDirectory() as work:
        project = os.path.join(work, "project")
        build = os.path.join(work, "build")
        tmp = os.path.join(work, "tmp")
        pids = os.path.join(work, "pids")
        for directory in (project, tmp, pids):
            os.mkdir(directory)
        with open(os.path.join(project, "stub.c"), "w") as stub:
            stub.write("int main(void) { return 0; }\n")
        # Each target's file becomes the built program after each build, before the cases are listed.
        with open(os.path.join(project, "CMakeLists.txt"), "w") as lists:
            lists.write(
                "cmake_minimum_required(VERSION 3.16)\n"
                "project(deadline_under_ctest C)\n"
                "include([==[%s/cmake/HarnessDiscoverTests.cmake]==])\n"
                "enable_testing()\n"
                "foreach(program IN ITEMS tav pellimo)\n"
                "  add_executable(${program} stub.c)\n"
                "endforeach()\n"
                "add_custom_command(TARGET tav POST_BUILD COMMAND \"${CMAKE_COMMAND}\" -E copy\n"
                "                   [==[%s]==] \"$<TARGET_FILE:tav>\")\n"
                "add_custom_command(TARGET pellimo POST_BUILD COMMAND \"${CMAKE_COMMAND}\" -E copy\n"
                "                   [==[%s]==] \"$<TARGET_FILE:pellimo>\")\n"
                "harness_discover_tests(pellimo TEST_PREFIX \"pellimo.\" TIMEOUT %d PROGRAMS tav)\n"
                % (source, os.environ["DEADLINE_FAKE_TAV"], os.environ["DEADLINE_PELLIMO"], TIMEOUT))
        for step in (["cmake", "-S", project, "-B", build], ["cmake", "--build", build]):
            made = subprocess.run(step, capture_output=True, text=True)
            if made.returncode != 0:
                fail(" ".join(step), made.stdout + made.stderr)
        env = dict(os.environ)
        env.pop("BUILT_BIN_tav", None)
        env.update({"FAKE_TAV_PID_DIR": pids,
                    "FAKE_TAV_SLEEP_UNLESS_ARG": "--never-given", "FAKE_TAV_SLEEP_SECONDS": "60",
                    "TMPDIR": tmp})
        started = time.monotonic()
        ctest = subprocess.run(["ctest", "--test-dir", build, "-j3", "--output-on-failure"], env=env,
                               capture_output=True, text=True)
        report = ctest.stdout + ctest.stderr
        if time.monotonic() - started > TIMEOUT * 3:
            fail("the cases outlived their TIMEOUT", report)
        if ctest.returncode == 0 or "Timeout" in report:
            fail("the cases did not end by their deadline before CTest's timeout", report)
        # Two seconds (a tenth of the TIMEOUT, but at least two) before it: 4 s.
        deadline = "error: the run's deadline (TEST_RUN_DEADLINE, 4.00 s after the start) passed; the cases still running were ended:\n"
        if report.count(deadline) != len(CASES):
            fail("not every case's run reported its deadline", report)
        for case in CASES:
            if not re.search(r'\n    "%s" ran for \d+\.\d\d s\n' % case, report):
                fail("the case %s is not named with its time" % case, report)
        left = []
        for root, dirs, files in os.walk(tmp):
            left += [os.path.join(root, name) for name in dirs + files]
        if left:
            fail("homes were left behind", "\n".join(left))
        started_pids = [int(name[4:]) for name in os.listdir(pids) if name.startswith("pid-")]
        if len(started_pids) != len(CASES):
            fail("%d CLIs started, not %d" % (len(started_pids), len(CASES)))
        grace = time.monotonic() + 3
        alive = started_pids
        while alive and time.monotonic() < grace:
            time.sleep(0.05)
            alive = [pid for pid in alive if running(pid)]
        for pid in alive:
            os.kill(pid, 9)
        if alive:
            fail("CLIs left running: %s" % alive)
    print("each hanging case ended by its deadline under CTest %s, named, with nothing left"
          % subprocess.run(["ctest", "--version"], capture_output=True, text=True).stdout.split()[2])


main()
