#!/usr/bin/env python3
"""Checks the public headers of the installed harness: closed under includes, and self-contained.

    check_public_headers.py SOURCE_ROOT HEADER...

Every project include of a listed header must be listed too (or the installed package would not
compile), and no listed header may include a test framework (gtest, gmock) or an operating system's
header (a user's test file must build on any platform without them). Prints each fault and exits 1
if there is one.
"""
import pathlib
import re
import sys

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
# Headers that belong to a test framework or to one operating system rather than to standard C++.
FORBIDDEN = re.compile(
    r"^(gtest/|gmock/|windows\.h$|winsock|unistd\.h$|pthread\.h$|spawn\.h$|fcntl\.h$|signal\.h$|"
    r"dirent\.h$|dlfcn\.h$|termios\.h$|sys/|io\.h$|process\.h$)"
)


def main():
    root = pathlib.Path(sys.argv[1])
    listed = set(sys.argv[2:])
    faults = []
    for header in sorted(listed):
        path = root / header
        if not path.is_file():
            faults.append(f"{header}: listed but missing")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            project = PROJECT_INCLUDE.match(line)
            if project and project.group(1) not in listed:
                faults.append(f"{header}:{number}: includes {project.group(1)}, which is not public")
            system = SYSTEM_INCLUDE.match(line)
            if system and FORBIDDEN.match(system.group(1)):
                faults.append(f"{header}:{number}: includes <{system.group(1)}>")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
