#!/usr/bin/env python3
"""Compiles every unit of a build tree on its own, checking only that it compiles.

    check_plain_units.py BUILD_DIR

BUILD_DIR is a tree configured with one unit per file and no precompiled header
(-DPELLIMO_UNITY_BUILD=OFF -DPELLIMO_PRECOMPILED_HEADERS=OFF) and CMAKE_EXPORT_COMPILE_COMMANDS=ON.
Each unit of its compile_commands.json is compiled with -fsyntax-only, as many at a time as there are
processors: a file that forgets an #include fails here, where the unity builds and the shared
precompiled headers would hide it. Parsing is most of what such a compile costs, so this takes about
two thirds of the time of building the tree. Prints the compiler's output for each unit that has any
and exits 1 if a unit failed.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def syntax_only(entry):
    """The unit's own compile command, with the object file and the code generation left out."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    if "-o" in args:
        at = args.index("-o")
        del args[at:at + 2]
    args = ["-fsyntax-only" if arg == "-c" else arg for arg in args]
    done = subprocess.run(args, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    return entry["file"], done.returncode, done.stdout


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(os.path.join(sys.argv[1], "compile_commands.json")) as f:
        entries = json.load(f)
    if not entries:
        sys.exit("no unit to compile")
    failed = 0
    with ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        for file, status, output in pool.map(syntax_only, entries):
            if output:
                print(f"--- {file}\n{output}", end="" if output.endswith("\n") else "\n")
            failed += status != 0
    print(f"{len(entries)} units compiled on their own, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
