#!/usr/bin/env python3
"""Times the benchmark programs side by side and prints the tables (bench/run.sh builds them first).

    run.py BUILD_DIR [--sizes 3,1000,10000] [--rounds R] [--runs-small R] [--runs-large R] [--smoke]

Every ratio comes from programs timed in the same run: hyperfine times each group of commands, and
each group is timed `rounds` times in turn so that a burst of load on a shared machine falls on all
of a group's commands alike; a figure is the median of all runs. Per-case cost is
(time at N - time at the smallest N) / (N - smallest N), which cancels the start-up of the program.
Peak memory comes from getrusage of the children (median of three runs). Exits 1 when a program
fails; --smoke runs everything once (CI), so that nothing can rot.
"""
import argparse
import json
import os
import platform
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

FRAMEWORKS = ("pellimo", "gtest", "catch2", "doctest")


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--sizes", default="3,1000,10000")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--runs-small", type=int, default=20, help="runs per round below 1000 cases and for the main job")
    parser.add_argument("--runs-large", type=int, default=5, help="runs per round from 1000 cases up")
    parser.add_argument("--idle-seconds-note", default="3")
    parser.add_argument("--smoke", action="store_true", help="run every program once; figures mean nothing")
    parser.add_argument("--skip-micro", action="store_true")
    return parser.parse_args()


class Bench:
    def __init__(self, args):
        self.dir = os.path.abspath(args.build_dir)
        self.smoke = args.smoke
        self.rounds = 1 if args.smoke else args.rounds
        self.runs_small = 1 if args.smoke else args.runs_small
        self.runs_large = 1 if args.smoke else args.runs_large
        self.sizes = sorted(int(s) for s in args.sizes.split(","))
        # The rows that run a thousand of something (cases under CTest, launches): 1000, or the largest
        # size at most that (as bench/CMakeLists.txt builds them).
        self.scale = max([n for n in self.sizes if n <= 1000] or self.sizes[:1])
        self.env = dict(os.environ)
        # Settings that would change what the harness does are pinned; JUnit needs the unstable gate.
        for name in ("TEST_THREADS", "TEST_SHUFFLE", "TEST_SHUFFLE_SEED", "TEST_NOCAPTURE", "TEST_BACKTRACE",
                     "TEST_MIN_STACK", "TEST_TIME_UNIT", "TEST_TIME_INTEGRATION", "TEST_TIME_DOCTEST"):
            self.env.pop(name, None)
        self.env["UNSTABLE_OVERRIDE"] = "1"
        self.tmp = tempfile.mkdtemp(prefix="pellimo-bench-")
        self.cpu = {}
        self.cpu_at = {}

    def exe(self, name):
        return os.path.join(self.dir, name)

    def hyperfine(self, commands, runs, env=None, warmup=True):
        """Median wall time in seconds of each (label, argv), timed side by side in `rounds` rounds, each
        command run once first unless `warmup` is false. The mean processor time (user + system) of each
        goes to self.cpu[label]."""
        times = {label: [] for label, _ in commands}
        cpu = {label: [] for label, _ in commands}
        for _ in range(self.rounds):
            out = os.path.join(self.tmp, "hyperfine.json")
            # Catch2's --list-tests exits with the number of cases; every command's status is checked
            # by the rusage runs instead.
            argv = ["hyperfine", "-N", "--ignore-failure", "--style", "none", "--warmup",
                    "1" if warmup and not self.smoke else "0", "--runs", str(runs), "--export-json", out]
            for label, command in commands:
                argv += ["--command-name", label, shlex.join(command)]
            done = subprocess.run(argv, env=env or self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True)
            if done.returncode != 0:
                sys.exit(f"hyperfine failed:\n{done.stderr}")
            with open(out) as f:
                for result in json.load(f)["results"]:
                    times[result["command"]] += result["times"]
                    cpu[result["command"]].append(result["user"] + result["system"])
        self.cpu.update({label: statistics.mean(values) for label, values in cpu.items()})
        return {label: statistics.median(values) for label, values in times.items()}

    def rusage(self, command, env=None, repeat=3, status_ok=lambda status: status == 0, memory=True):
        """(median peak RSS in KiB, median CPU seconds, median wall seconds) of `command`; exits when
        its status is not accepted by `status_ok`."""
        rss, cpu, wall = [], [], []
        for _ in range(1 if self.smoke else repeat):
            # Peak memory through GNU time: a child started straight from this (large) Python process would
            # report Python's own peak, which the kernel carries across the child's exec.
            rss_file = os.path.join(self.tmp, "maxrss")
            start = time.perf_counter()
            with open(os.devnull, "wb") as null:
                wrapper = ["/usr/bin/time", "-f", "%M", "-o", rss_file] if memory else []
                child = subprocess.Popen(wrapper + command,
                                         env=env or self.env, stdout=null, stderr=null, cwd=self.tmp)
                _, status, usage = os.wait4(child.pid, 0)
            wall.append(time.perf_counter() - start)
            child.returncode = os.waitstatus_to_exitcode(status)
            if not status_ok(child.returncode):
                sys.exit(f"{shlex.join(command)} failed with status {child.returncode}")
            if memory:
                with open(rss_file) as f:
                    rss.append(int(f.read().split()[-1]))
            else:
                rss.append(0)
            cpu.append(usage.ru_utime + usage.ru_stime)
        return statistics.median(rss), statistics.median(cpu), statistics.median(wall)


def case_commands(bench, framework, n):
    exe = bench.exe(f"bench_{framework}_{n}")
    xml = os.path.join(bench.tmp, f"{framework}_{n}.xml")
    return {
        "pellimo": {"run": [exe], "serial": [exe, "--test-threads", "1"], "list": [exe, "--list"],
                    "junit": [exe, "-Z", "unstable-options", "--format", "junit"]},
        "gtest": {"run": [exe], "list": [exe, "--gtest_list_tests"], "junit": [exe, f"--gtest_output=xml:{xml}"]},
        "catch2": {"run": [exe], "list": [exe, "--list-tests"], "junit": [exe, "--reporter", "junit"]},
        "doctest": {"run": [exe], "list": [exe, "--list-test-cases"], "junit": [exe, "--reporters=junit"]},
    }[framework]


def measure_cases(bench):
    """times[(what, n)] and rss[(what, n)] for every framework's run, list and JUnit run, and the threads."""
    times, rss = {}, {}
    for n in bench.sizes:
        commands = []
        for framework in FRAMEWORKS:
            for mode, argv in case_commands(bench, framework, n).items():
                commands.append((f"{framework} {mode}", argv))
        commands.append(("threads pair", [bench.exe("bench_thread_ref"), "pair", str(n)]))
        commands.append(("threads serial", [bench.exe("bench_thread_ref"), "serial", str(n)]))
        runs = bench.runs_large if n >= 1000 else bench.runs_small
        for label, seconds in bench.hyperfine(commands, runs).items():
            times[(label, n)] = seconds
            bench.cpu_at[(label, n)] = bench.cpu[label]
        if n in (bench.sizes[0], bench.sizes[-1]):
            for label, argv in commands:
                # Catch2 lists with the number of cases (at most 255) as the status.
                ok = (lambda s, n=n: s == min(n, 255)) if label == "catch2 list" else (lambda s: s == 0)
                rss[(label, n)] = bench.rusage(argv, status_ok=ok)[0]
    return times, rss


def per_case(values, what, sizes):
    low, high = sizes[0], sizes[-1]
    return (values[(what, high)] - values[(what, low)]) / (high - low)


def default_threads():
    """The suite's default concurrency: the processors this process may run on."""
    return len(os.sched_getaffinity(0))


def main_job(bench):
    """Median times of the bare program, the suite and its GoogleTest version, against each CLI."""
    results = {}
    for cli_name, cli in (("fake CLI", bench.exe("bench_fake_cli")), ("tav", bench.exe("tav"))):
        env = dict(bench.env, BUILT_BIN_tav=cli)
        # The default concurrency is the processor count; at three the suite runs its cases all at once,
        # as the bare program does, which tells the harness's own cost from the wait of a third case.
        # The bare program with the suite's pipe workers, at the suite's default concurrency, is the floor
        # that the design itself sets.
        commands = [("bare", [bench.exe("bench_bare_job")]), ("pellimo", [bench.exe("pellimo")]),
                    ("pellimo3", [bench.exe("pellimo"), "--test-threads", "3"]),
                    ("bare workers", [bench.exe("bench_bare_job"), "--workers", "--at-once", str(default_threads())]),
                    ("gtest", [bench.exe("bench_gtest_job")])]
        if cli_name == "fake CLI":
            # Each program started and ended with no case run: its start-up (and exit) alone, which the
            # main job's rows hold once per run.
            commands += [("pellimo none", [bench.exe("pellimo"), "no_case_has_this_name"]),
                         ("bare workers none", [bench.exe("bench_bare_job"), "--workers", "--at-once",
                                                str(default_threads()), "--cases", "0"]),
                         # One trivial case run as CTest runs each, in this harness and in GoogleTest, both
                         # linked as pellimo is, beside the bare program that only starts and ends.
                         ("start one", [bench.exe("bench_pellimo_start"), "--exact", "trivial_case_00000"]),
                         ("start none", [bench.exe("bench_pellimo_start"), "--exact", "no_case_has_this_name"]),
                         ("gtest start one", [bench.exe("bench_gtest_start"),
                                              "--gtest_filter=bench.trivial_case_00000"]),
                         ("bare none", [bench.exe("bench_bare_job"), "--cases", "0"])]
        for label, argv in commands:
            bench.rusage(argv, env=env, repeat=1)  # each must pass its three checks
        for label, seconds in bench.hyperfine(commands, bench.runs_small * 2, env=env).items():
            results[(cli_name, label)] = seconds
    return results


def under_ctest(bench):
    """Median times of `ctest -j2` over `scale` trivial cases, one process each, discovered at build time
    by harness_discover_tests and by gtest_discover_tests, each set in a CTest directory of its own."""
    commands = [(framework, ["ctest", "--test-dir", os.path.join(bench.dir, "bench", "ctest", framework), "-j2",
                             "--no-tests=error"])
                for framework in ("pellimo", "gtest")]
    for _, argv in commands:
        bench.rusage(argv, repeat=1, memory=False)  # every case must pass
    return bench.hyperfine(commands, bench.runs_large)


def launches(bench):
    """Median times of `scale` launch cases (home, seed, launch with input, both outputs checked, home
    removed) in this harness, in the bare program (poll loop, then three workers per launch) at the
    suite's default concurrency, in GoogleTest and in bats."""
    env = dict(bench.env, SEED_CLI=bench.exe("bench_seed_cli"))
    bare = [bench.exe("bench_bare_launches"), "--cases", str(bench.scale), "--at-once", str(default_threads())]
    commands = [("floor", bare), ("floor workers", bare + ["--workers"]),
                ("pellimo", [bench.exe("bench_launch_pellimo")]), ("gtest", [bench.exe("bench_launch_gtest")])]
    bats = [("bats", ["bats", os.path.join(bench.dir, "bench", "gen", "launch.bats")])]
    for _, argv in commands + bats:
        bench.rusage(argv, env=env, repeat=1, memory=False)  # every case must pass
    results = bench.hyperfine(commands, bench.runs_large, env=env)
    # bats takes tens of seconds a run: one run a round and no warm-up, beside the floor timed the same way.
    paired = bench.hyperfine([("floor", bare)] + bats, 1, env=env, warmup=False)
    results["bats"], results["floor beside bats"] = paired["bats"], paired["floor"]
    return results


def sort_suites(bench):
    """Median times of the sort example suite in this harness (at its default concurrency and one case
    at a time) and of the same suite in GoogleTest."""
    env = dict(bench.env, SORT_EXAMPLE_LEAK="from-the-parent")
    suite = bench.exe("sort_suite")
    commands = [("pellimo", [suite]), ("pellimo serial", [suite, "--test-threads", "1"]),
                ("gtest", [bench.exe("bench_sort_gtest")])]
    for _, argv in commands:
        bench.rusage(argv, env=env, repeat=1, memory=False)  # every case must pass
    return bench.hyperfine(commands, bench.runs_small, env=env)


def micro(bench, program="bench_micro"):
    min_time = "0.001" if bench.smoke else "0.2"
    done = subprocess.run([bench.exe(program), f"--benchmark_min_time={min_time}", "--benchmark_format=json"],
                          env=bench.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if done.returncode != 0:
        sys.exit(f"{program} failed")
    rows = []
    for b in json.loads(done.stdout)["benchmarks"]:
        rate = b.get("bytes_per_second")
        rows.append((b["name"], b["cpu_time"], f"{rate / 1e6:.0f} MB/s" if rate else ""))
    return rows


def package_version(name):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
    return done.stdout.strip() or "?"


def machine_line():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = os.getloadavg()[0]
    return (f"{model}, {os.cpu_count()} logical processors, Linux {platform.release()}, load average "
            f"{load:.2f} at the start; GoogleTest {package_version('libgtest-dev')}, Catch2 "
            f"{package_version('catch2')}, doctest {package_version('doctest-dev')}, hyperfine "
            f"{package_version('hyperfine')}")


def us(seconds):
    return f"{seconds * 1e6:.1f} us"


def ms(seconds):
    return f"{seconds * 1e3:.2f} ms"


def verdict(ok):
    return "met" if ok else "NOT met"


def main():
    args = parse_args()
    bench = Bench(args)
    print(f"machine: {machine_line()}")
    sizes = bench.sizes
    low, high = sizes[0], sizes[-1]

    times, rss = measure_cases(bench)
    job = main_job(bench)
    ctest = under_ctest(bench)
    launched = launches(bench)
    sorted_by = sort_suites(bench)
    _, idle_cpu, idle_wall = bench.rusage([bench.exe("bench_idle")], repeat=1, memory=False)

    cost = {what: per_case(times, what, sizes) for what, n in times if n == high}
    mem = {what: (rss[(what, high)] - rss[(what, low)]) / (high - low) for what, n in rss if n == high}
    thread_pair, thread_serial = cost["threads pair"], cost["threads serial"]
    list_ratio = times[("pellimo list", high)] / times[("gtest list", high)]

    print()
    print(f"| what | this project | reference in the same run | goal | |")
    print("|---|---|---|---|---|")
    print(f"| {high:,} trivial cases, default threads ({os.cpu_count()}) | {us(cost['pellimo run'])} per case "
          f"| thread create+join with two in flight: {us(thread_pair)} per op | at most the thread figure + 15 us "
          f"| {verdict(cost['pellimo run'] <= thread_pair + 15e-6)} |")
    print(f"| the same, `--test-threads 1` | {us(cost['pellimo serial'])} per case "
          f"| thread create+join one at a time: {us(thread_serial)} per op | at most the thread figure + 15 us "
          f"| {verdict(cost['pellimo serial'] <= thread_serial + 15e-6)} |")
    print(f"| `--list` of {high:,} cases | {list_ratio:.2f}x GoogleTest's `--gtest_list_tests` "
          f"({ms(times[('pellimo list', high)])} against {ms(times[('gtest list', high)])}) "
          f"| GoogleTest {package_version('libgtest-dev')} | at most 1.0x | {verdict(list_ratio <= 1.0)} |")
    print(f"| peak memory of a {high:,}-case run | {mem['pellimo run']:.2f} KiB per case "
          f"| GoogleTest {mem['gtest run']:.2f}, Catch2 {mem['catch2 run']:.2f}, doctest {mem['doctest run']:.2f} "
          f"| at most 1.0 KiB | {verdict(mem['pellimo run'] <= 1.0)} |")
    for cli in ("fake CLI", "tav"):
        bare = job[(cli, "bare")]
        ours, gtest = job[(cli, "pellimo")] / bare, job[(cli, "gtest")] / bare
        goal = "at most 1.05x bare" if cli == "fake CLI" else "(none)"
        met = verdict(ours <= 1.05) if cli == "fake CLI" else ""
        print(f"| the main job (3 intake cases) against the {cli} | {ours:.2f}x a bare program doing the same "
              f"three homes and launches on three threads ({ms(job[(cli, 'pellimo')])} against {ms(bare)}) "
              f"| the same cases as GoogleTest tests: {gtest:.2f}x bare ({ms(job[(cli, 'gtest')])}) | {goal} "
              f"| {met} |")
        if cli == "fake CLI":
            all_at_once = job[(cli, "pellimo3")] / bare
            print(f"| the same, `--test-threads 3` (all three cases at once, as the bare program runs them) "
                  f"| {all_at_once:.2f}x bare ({ms(job[(cli, 'pellimo3')])}) | | at most 1.05x bare "
                  f"| {verdict(all_at_once <= 1.05)} |")
            floor = job[(cli, "bare workers")]
            print(f"| the main job against the fake CLI, beside a bare program with three pipe worker threads "
                  f"per launch and its default concurrency ({default_threads()}) | {job[(cli, 'pellimo')] / floor:.2f}x "
                  f"({ms(job[(cli, 'pellimo')])} against {ms(floor)}) | the bare program so: {floor / bare:.2f}x "
                  f"the first bare one | at most 1.07x | {verdict(job[(cli, 'pellimo')] / floor <= 1.07)} |")
            ours_none, floor_none = job[(cli, "pellimo none")], job[(cli, "bare workers none")]
            print(f"| start-up and exit alone: each of those two programs selecting no case | {ms(ours_none)} "
                  f"against {ms(floor_none)} (+{(ours_none - floor_none) * 1e3:.2f} ms) | | (none) | |")
            print(f"| the main job less that start-up and exit, beside the same bare program "
                  f"| {(job[(cli, 'pellimo')] - ours_none) / (floor - floor_none):.2f}x "
                  f"({ms(job[(cli, 'pellimo')] - ours_none)} against {ms(floor - floor_none)}) | | (none) | |")
            bare_none = job[(cli, "bare none")]
            one, none, gtest_one = (job[(cli, label)] for label in ("start one", "start none", "gtest start one"))
            print(f"| start-up and exit of a program of trivial cases (linked as pellimo is): one case selected with "
                  f"`--exact`, as CTest runs each; and no case | {one / bare_none:.2f}x and {none / bare_none:.2f}x "
                  f"a bare program that only starts and ends ({ms(one)} and {ms(none)} against {ms(bare_none)}) "
                  f"| GoogleTest with a `--gtest_filter` of one test: {gtest_one / bare_none:.2f}x bare ({ms(gtest_one)}) "
                  f"| at most 1.2x bare, and below GoogleTest "
                  f"| {verdict(max(one, none) <= 1.2 * bare_none and one < gtest_one)} |")
    scale = bench.scale
    print(f"| `ctest -j2` over {scale:,} trivial cases discovered by `harness_discover_tests` (one process each) "
          f"| {ctest['pellimo'] / ctest['gtest']:.2f}x GoogleTest's discovered by `gtest_discover_tests` "
          f"({ms(ctest['pellimo'])} against {ms(ctest['gtest'])}) | | (none) | |")
    floor = launched["floor"]
    wall_ratio = launched['pellimo'] / floor
    cpu_ratio = bench.cpu["pellimo"] / bench.cpu["floor"]
    print(f"| {scale:,} launches (a home seeded with one file, a static CLI fed its input, both outputs checked, "
          f"the home removed), default threads ({default_threads()}) | {wall_ratio:.2f}x the wall time and "
          f"{cpu_ratio:.2f}x the processor time of a bare "
          f"program doing the same on a pool of {default_threads()} threads with one poll() loop per launch "
          f"({ms(launched['pellimo'])} against {ms(floor)}) | | at most 1.10x the wall time and 1.05x the "
          f"processor time | {verdict(wall_ratio <= 1.10 and cpu_ratio <= 1.05)} |")
    print(f"| the bare program with three worker threads per launch (a writer, a reader per output) instead of "
          f"the poll() loop | {launched['floor workers'] / floor:.2f}x the poll() loop "
          f"({ms(launched['floor workers'])} against {ms(floor)}) | | (none) | |")
    print(f"| the same launches as GoogleTest tests (one at a time) | {launched['gtest'] / floor:.2f}x the bare "
          f"program ({ms(launched['gtest'])}) | | (none) | |")
    bats_floor = launched["floor beside bats"]
    print(f"| the same launches as bats tests (one at a time) | {launched['bats'] / bats_floor:.2f}x the bare "
          f"program ({ms(launched['bats'])} against {ms(bats_floor)}, one run a round) | | (none) | |")
    print(f"| the sort example (10 cases, 12 launches), default threads ({default_threads()}) "
          f"| {sorted_by['pellimo'] / sorted_by['gtest']:.2f}x the same suite in GoogleTest "
          f"({ms(sorted_by['pellimo'])} against {ms(sorted_by['gtest'])}) | the harness's one case at a time: "
          f"{sorted_by['pellimo serial'] / sorted_by['gtest']:.2f}x ({ms(sorted_by['pellimo serial'])}) | (none) | |")
    print(f"| a run whose only case sleeps 3 s | {idle_cpu * 1e3:.1f} ms of CPU in {idle_wall:.2f} s | | "
          f"under 10 ms of CPU | {verdict(idle_cpu < 0.010)} |")

    print()
    cpu_cost = {what: per_case(bench.cpu_at, what, sizes) for what, n in bench.cpu_at if n == high}
    print(f"Per case, from {low} and {high:,} cases: wall time / processor time (user + system) / peak memory")
    print()
    print("| | run | run, one thread | `--list` | JUnit run |")
    print("|---|---|---|---|---|")
    for framework in FRAMEWORKS:
        cells = []
        for mode in ("run", "serial", "list", "junit"):
            what = f"{framework} {mode}"
            cells.append(f"{us(cost[what])} / {us(cpu_cost[what])} / {mem[what]:.2f} KiB" if what in cost else "")
        print(f"| {framework} | " + " | ".join(cells) + " |")
    print(f"| threads | {us(thread_pair)} / {us(cpu_cost['threads pair'])} two in flight "
          f"| {us(thread_serial)} / {us(cpu_cost['threads serial'])} one at a time | | |")

    print()
    print("Wall time of each program (median)")
    print()
    print("| | " + " | ".join(f"{n:,} cases" for n in sizes) + " |")
    print("|---|" + "---|" * len(sizes))
    for what in sorted({w for w, _ in times}):
        print(f"| {what} | " + " | ".join(ms(times[(what, n)]) for n in sizes) + " |")

    if not args.skip_micro:
        print()
        print("Micro-benchmarks (Google Benchmark, CPU time per call)")
        print()
        print("| function | time | throughput |")
        print("|---|---|---|")
        for name, ns, rate in micro(bench):
            print(f"| {name} | {ns:.1f} ns | {rate} |")
        print()
        print("Regular expressions on 10 MiB of log lines (CPU time per search; a search that gives up counts)")
        print()
        print("| pattern | time | throughput |")
        print("|---|---|---|")
        for name, ms_, rate in micro(bench, "bench_regex"):
            print(f"| {name} | {ms_:.1f} ms | {rate} |")


if __name__ == "__main__":
    main()
