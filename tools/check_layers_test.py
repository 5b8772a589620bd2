#!/usr/bin/env python3
"""Tests of check_layers.py's reading of link lines, on small trees of their own."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).with_name("check_layers.py")

# A tree whose layers are in order: report uses term and core, term uses core.
TREE = {
    "platform/fs.hpp": "",
    "harness/core/panic.hpp": '#include "platform/fs.hpp"\n',
    "harness/core/panic.cpp": '#include "harness/core/panic.hpp"\n',
    "harness/term/sink.hpp": '#include "harness/core/panic.hpp"\n',
    "harness/term/sink.cpp": '#include "harness/term/sink.hpp"\n',
    "harness/cli/parse.cpp": '#include "harness/core/panic.hpp"\n',
    "harness/report/pretty.cpp": '#include "harness/term/sink.hpp"\n#include "harness/core/panic.hpp"\n',
    "harness/report/pretty_test.cpp": '#include "harness/report/pretty.cpp"\n',
    "harness/core/CMakeLists.txt": "harness_add_layer(harness_core panic.cpp)\n"
                                   "target_link_libraries(harness_core PUBLIC platform)\n",
    "harness/term/CMakeLists.txt": "harness_add_layer(harness_term sink.cpp)\n"
                                   "target_link_libraries(harness_term PUBLIC harness_core)\n",
    "harness/cli/CMakeLists.txt": "harness_add_layer(harness_cli parse.cpp)\n"
                                  "target_link_libraries(harness_cli PUBLIC harness_core)\n",
    "harness/report/CMakeLists.txt": "harness_add_layer(harness_report pretty.cpp)\n"
                                     "target_link_libraries(harness_report PUBLIC harness_term harness_core)\n"
                                     "pellimo_add_test_program(report_tests SOURCES pretty_test.cpp\n"
                                     "  LIBRARIES harness_report e2e_support DEPENDS harness_cli)\n",
}


def run_checker(changes):
    """The checker's exit status and output over TREE with `changes` (path: text) applied."""
    with tempfile.TemporaryDirectory() as root:
        for relative, text in {**TREE, **changes}.items():
            path = pathlib.Path(root, relative)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECKER), root], capture_output=True, text=True)
        return done.returncode, done.stdout


class LinkLines(unittest.TestCase):
    def test_an_ordered_tree_passes(self):
        self.assertEqual(run_checker({}), (0, ""))

    def test_links_out_of_order_or_unused_fail(self):
        cases = [
            # A layer linking a layer above it, across lines and with a comment between.
            ("harness/core/CMakeLists.txt",
             "harness_add_layer(harness_core panic.cpp)\n"
             "target_link_libraries(harness_core # the views\n  PUBLIC platform harness_report)\n",
             "harness/core/CMakeLists.txt:2: harness_core links harness_report"),
            # Sideways: cli and term sit side by side.
            ("harness/cli/CMakeLists.txt",
             "harness_add_layer(harness_cli parse.cpp)\n"
             "target_link_libraries(harness_cli PUBLIC harness_core $<BUILD_INTERFACE:harness_term>)\n",
             "harness/cli/CMakeLists.txt:2: harness_cli links harness_term"),
            # A link below, but to a library none of the layer's files includes.
            ("harness/report/CMakeLists.txt",
             "harness_add_layer(harness_report pretty.cpp)\n"
             "target_link_libraries(harness_report PUBLIC harness_cli harness_term harness_core)\n",
             "harness/report/CMakeLists.txt:2: harness_report links harness_cli, which none of its files includes"),
            # A test program's LIBRARIES are held to its folder's layer too.
            ("harness/term/CMakeLists.txt",
             "harness_add_layer(harness_term sink.cpp)\n"
             "target_link_libraries(harness_term PUBLIC harness_core)\n"
             "pellimo_add_test_program(term_tests SOURCES sink.cpp LIBRARIES harness_term harness_report)\n",
             "harness/term/CMakeLists.txt:3: term_tests links harness_report"),
            # The end-to-end support is for test programs, not for a layer's library.
            ("harness/term/CMakeLists.txt",
             "harness_add_layer(harness_term sink.cpp)\n"
             "target_link_libraries(harness_term PUBLIC harness_core e2e_support)\n",
             "harness/term/CMakeLists.txt:2: harness_term links e2e_support"),
        ]
        for path, text, fault in cases:
            with self.subTest(fault=fault):
                status, output = run_checker({path: text})
                self.assertEqual(status, 1)
                self.assertEqual(output.splitlines(), [fault])


if __name__ == "__main__":
    unittest.main()
