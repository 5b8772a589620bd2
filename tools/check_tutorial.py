#!/usr/bin/env python3
"""Runs docs/tutorial.md as a reader would paste it, in a fresh directory.

    check_tutorial.py <harness source root>

The tutorial is read block by block:
  - a ```sh block is commands, run in order in one shell session (so a `cd` carries over);
  - a ```cpp, ```cmake or ```transcript block is a file, named by the text just before it, which ends in
    "`<path>`:"; it is written at that point, relative to the session's directory, and must be the
    file of the same name in examples/notes, so that the tutorial and the example cannot drift apart;
  - any other block (output) is read, not run.
The fresh directory holds `harness`, a link to the harness's sources, as the tutorial assumes. Exits
non-zero, with the session's output, when a block is malformed or a command fails.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

FILE_LANGUAGES = {"cpp", "cmake", "transcript"}
FILE_NAME = re.compile(r"`([^`]+)`:\s*$")
EOF_MARK = "END_OF_TUTORIAL_FILE"


def blocks(text):
    """(language, body, text before the block, line number) of each fenced block."""
    lines = text.split("\n")
    found = []
    before = ""
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            language = line[3:].strip()
            start = i + 1
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                i += 1
            if i == len(lines):
                raise ValueError(f"the block at line {start} is not closed")
            found.append((language, "\n".join(lines[start:i]) + "\n", before, start))
            before = ""
        elif line.strip():
            before = line
        i += 1
    return found


def session(tutorial, example_dir):
    """The shell script that pastes every block in order, or raises ValueError."""
    script = ["set -euo pipefail", "set -x"]
    for language, body, before, line in blocks(tutorial):
        if language == "sh":
            script.append(body)
        elif language in FILE_LANGUAGES:
            named = FILE_NAME.search(before)
            if not named:
                raise ValueError(f"the {language} block at line {line} is not named by a \"`path`:\" before it")
            path = named.group(1)
            example = os.path.join(example_dir, path)
            if not os.path.isfile(example):
                raise ValueError(f"{path} (line {line}) is not a file of {example_dir}")
            with open(example, encoding="utf-8") as f:
                if f.read() != body:
                    raise ValueError(f"{path} (line {line}) differs from {example}")
            if EOF_MARK in body:
                raise ValueError(f"{path} holds {EOF_MARK}")
            script.append(f"mkdir -p \"$(dirname '{path}')\"\ncat > '{path}' <<'{EOF_MARK}'\n{body}{EOF_MARK}")
    return "\n".join(script) + "\n"


def main():
    root = os.path.abspath(sys.argv[1])
    with open(os.path.join(root, "docs", "tutorial.md"), encoding="utf-8") as f:
        tutorial = f.read()
    try:
        script = session(tutorial, os.path.join(root, "examples", "notes"))
    except ValueError as error:
        print(f"docs/tutorial.md: {error}")
        return 1

    work = tempfile.mkdtemp(prefix="tutorial-")
    try:
        os.symlink(root, os.path.join(work, "harness"))
        env = dict(os.environ)
        # ccache names the fresh directory's files relative to it, so that a second check reuses the
        # first one's objects.
        env["CCACHE_BASEDIR"] = work
        done = subprocess.run(["bash", "-c", script], cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=1800)
        print(done.stdout.decode("utf-8", "replace"), end="")
        if done.returncode != 0:
            print(f"the tutorial failed (status {done.returncode})")
            return 1
        print("the tutorial ran as written")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
