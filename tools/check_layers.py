#!/usr/bin/env python3
"""Checks that every project include and every link runs down the layers, never up or sideways.

    check_layers.py SOURCE_ROOT

The harness is built in layers, one folder and one library each (text < core < cli, term, launch <
report < run); `cli`, `term` and `launch` (helpers for suites of command-line programs) sit side by
side and may not include or link each other. The files directly in harness/ (harness.hpp, the one
header test files include) and in harness/tests/ (the tests of what the package's users see) sit on
top of every layer: they may include any of them, and no layer may include them. The platform layer
sits below them all and includes nothing of the harness, and the stand-in CLI is a program of its own
that uses only its own files and the platform layer. The end-to-end test support sits on the platform
layer and may be used by any test file (`*_test.cpp`) and test program. Prints each include that
breaks the order and exits 1 if there is one.

The link lines are held to the same order: in each CMakeLists.txt, every `target_link_libraries` and
every `LIBRARIES` list of `pellimo_add_test_program` may name only the project libraries that the
files of its folder may include (a test program, also the end-to-end test support). A harness layer's
library links only what its own files (those `harness_add_layer` names, and the headers of the
project they include) include: a link nothing uses is reported too.

It also checks that the environment is read only where the settings are: in `core/` (the table and
the views of the environment), in `cli/` (the parser) and in the entry, which hands the values down.
Any other harness file that reads a variable is reported.

A header internal to one part of a layer (the regex engine's program and syntax) may be included only
by that part's own files; an include of it from anywhere else in the tree is reported too.
"""
import pathlib
import re
import sys

# Rank of each harness layer: a file may include its own layer and layers of a lower rank.
HARNESS_RANKS = {"text": 0, "core": 1, "cli": 2, "term": 2, "launch": 2, "report": 3, "run": 4}
# The files directly in harness/ and in harness/tests/: above every layer.
HARNESS_TOP = "top"
HARNESS_TOP_FOLDERS = {"tests"}
# Headers internal to one part of a layer, and the path prefix of the files that may include them.
PRIVATE_HEADERS = {
    "harness/text/regex_program.hpp": "harness/text/regex",
    "harness/text/regex_syntax.hpp": "harness/text/regex",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc"}
# A call that reads the process environment.
ENV_READ = re.compile(r"\b(?:get_env|process_env|raw_process_env|getenv|_wgetenv|secure_getenv)\s*\(")
# Where the harness may read it: the layers that own the settings, and the entry.
ENV_READERS_LAYERS = {"core", "cli"}
ENV_READERS_FILES = {
    "harness/run/entry.cpp",
    # The command line a failure shows gives the values a launch passes on from ours (env -i with
    # kept variables): what the child inherits, not a setting of the harness.
    "harness/launch/launch.cpp",
}


def area_of(relative):
    """('harness', layer) for harness files, else (top folder, None)."""
    parts = relative.parts
    if parts[0] == "harness" and len(parts) > 2 and parts[1] not in HARNESS_TOP_FOLDERS:
        return "harness", parts[1]
    if parts[0] == "harness":
        return "harness", HARNESS_TOP
    return parts[0], None


def allowed(source, target, is_test):
    """Whether a file in area `source` may include a file in area `target`."""
    (src_top, src_layer), (dst_top, dst_layer) = source, target
    if dst_top == "testsupport" and is_test:
        return True
    if src_top == "testsupport":
        return dst_top in ("testsupport", "platform")
    if src_top == "platform":
        return dst_top == "platform"
    if src_top == "tav":
        return dst_top in ("tav", "platform")
    if src_top == "harness":
        if dst_top == "platform":
            return True
        if src_layer == HARNESS_TOP:
            return dst_top == "harness"
        if dst_top != "harness" or dst_layer not in HARNESS_RANKS:
            return False
        return dst_layer == src_layer or HARNESS_RANKS[dst_layer] < HARNESS_RANKS[src_layer]
    # The suite, benchmarks, examples and fuzz targets sit on top of everything.
    return True


# The project's libraries and where their files are.
LIBRARY_AREAS = {
    "platform": ("platform", None),
    "e2e_support": ("testsupport", None),
    "tav_core": ("tav", None),
    "suite": ("tests", None),
    "harness": ("harness", HARNESS_TOP),
    "harness_main": ("harness", HARNESS_TOP),
    "harness::harness": ("harness", HARNESS_TOP),
    "harness::main": ("harness", HARNESS_TOP),
    **{f"harness_{layer}": ("harness", layer) for layer in HARNESS_RANKS},
}
COMMAND = re.compile(r"\b(target_link_libraries|pellimo_add_test_program|harness_add_layer)\s*\(")
# The keywords that end the LIBRARIES list of pellimo_add_test_program.
TEST_PROGRAM_KEYWORDS = {"SOURCES", "ALONE", "LIBRARIES", "DEPENDS", "ENVIRONMENT", "TIMEOUT", "SANITIZE",
                         "TEST_PREFIX", "END_TO_END", "LONG", "SHARDS"}


def link_commands(text):
    """(command, words, line) of each link command in a CMake file's text, comments left out."""
    text = re.sub(r"#[^\n]*", "", text)
    for match in COMMAND.finditer(text):
        depth, end = 1, match.end()
        while depth and end < len(text):
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        words = re.findall(r'"[^"]*"|[^\s()]+', text[match.end():end - 1])
        yield match.group(1), [w.strip('"') for w in words], text.count("\n", 0, match.start()) + 1


def linked_libraries(command, words):
    """(target, libraries named, whether the target is a test program)."""
    if command == "target_link_libraries":
        return words[0], words[1:], False
    libraries, listing = [], False
    for word in words[1:]:
        if word in TEST_PROGRAM_KEYWORDS:
            listing = word == "LIBRARIES"
        elif listing:
            libraries.append(word)
    return words[0], libraries, True


def included_areas(root, folder, sources):
    """The areas the given sources of a folder include, following the project headers they include."""
    areas, seen = set(), set()
    pending = [folder / source for source in sources]
    while pending:
        path = pending.pop()
        if path in seen or not path.is_file():
            continue
        seen.add(path)
        for line in path.read_text(encoding="utf-8").splitlines():
            match = INCLUDE.match(line)
            if match and (root / match.group(1)).is_file():
                areas.add(area_of(pathlib.PurePosixPath(match.group(1))))
                pending.append(root / match.group(1))
    return areas


def link_faults(root):
    """A fault line for each link to a library its folder may not include, or that a layer's own
    files never include."""
    faults = []
    for top in ("platform", "harness", "tav", "tests", "testsupport"):
        for path in sorted((root / top).rglob("CMakeLists.txt")):
            relative = path.relative_to(root)
            source = area_of(relative)
            commands = list(link_commands(path.read_text(encoding="utf-8")))
            layer_sources = {words[0]: words[1:] for command, words, _ in commands if command == "harness_add_layer"}
            for command, words, number in commands:
                if command == "harness_add_layer":
                    continue
                target, libraries, is_test = linked_libraries(command, words)
                used = None
                if target in layer_sources:
                    used = included_areas(root, path.parent, layer_sources[target])
                for library in libraries:
                    library = re.sub(r"^\$<BUILD_INTERFACE:(.*)>$", r"\1", library)
                    if library not in LIBRARY_AREAS:
                        continue
                    if not allowed(source, LIBRARY_AREAS[library], is_test):
                        faults.append(f"{relative}:{number}: {target} links {library}")
                    elif used is not None and LIBRARY_AREAS[library] not in used:
                        faults.append(f"{relative}:{number}: {target} links {library}, which none of its files includes")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    checked = 0
    faults = []
    for top in ("platform", "harness", "tav", "tests", "testsupport", "bench", "fuzz", "examples"):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root)
            source = area_of(relative)
            if source[0] == "harness" and source[1] not in HARNESS_RANKS and source[1] != HARNESS_TOP:
                faults.append(f"{relative}: folder {source[1]!r} is no harness layer")
                continue
            checked += 1
            reads_env_freely = (
                source[0] != "harness"
                or source[1] in ENV_READERS_LAYERS
                or source[1] == HARNESS_TOP
                or path.name.endswith("_test.cpp")
                or "selftest" in relative.parts
                or relative.as_posix() in ENV_READERS_FILES
            )
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                if not reads_env_freely and ENV_READ.search(line.split("//")[0]):
                    faults.append(f"{relative}:{number}: reads the environment; settings are read by the entry")
                match = INCLUDE.match(line)
                if not match:
                    continue
                target_path = pathlib.PurePosixPath(match.group(1))
                if len(target_path.parts) < 2 or not (root / target_path).exists():
                    continue  # a system header or a generated file, not a project include
                owner = PRIVATE_HEADERS.get(target_path.as_posix())
                if owner and not relative.as_posix().startswith(owner):
                    faults.append(f"{relative}:{number}: includes {target_path}, internal to {owner}*")
                target = area_of(target_path)
                if not allowed(source, target, path.name.endswith("_test.cpp")):
                    faults.append(f"{relative}:{number}: includes {target_path}")
    faults += link_faults(root)
    for fault in faults:
        print(fault)
    if checked == 0:
        print(f"no sources found under {root}")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
