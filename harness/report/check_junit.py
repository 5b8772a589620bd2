"""Checks that a JUnit document parses as XML and that names, messages and outputs read back."""
import sys
from xml.dom import minidom

REPLACEMENT = "\ufffd"


def text_of(node):
    return "".join(child.data for child in node.childNodes if child.nodeType in (child.TEXT_NODE,
                                                                                   child.CDATA_SECTION_NODE))


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n") and data.count(b"\n") == 1, "the document must be one line"
    doc = minidom.parseString(data)
    suite = doc.getElementsByTagName("testsuite")[0]
    assert (suite.getAttribute("failures"), suite.getAttribute("tests"), suite.getAttribute("skipped")) == \
        ("3", "6", "1")
    cases = {(c.getAttribute("classname"), c.getAttribute("name")): c
             for c in suite.getElementsByTagName("testcase")}
    assert len(cases) == 5, sorted(cases)

    quoted = cases[("main", 'say "hi" & <bye>\\now')]
    assert quoted.getAttribute("time") == "0.0123"
    out = text_of(quoted.getElementsByTagName("system-out")[0])
    # The carriage return reads back as it was, not as a second line feed; the escape byte, which XML
    # cannot carry, comes back as the replacement character.
    assert out == "plain \u00e9 text\r\n bad " + REPLACEMENT + " esc " + REPLACEMENT + "[31m\n", repr(out)

    edges = cases[("mod", "cdata_edges")]
    failure = edges.getElementsByTagName("failure")[0]
    # Tab, carriage return and line feed in an attribute read back as they were, not as spaces.
    assert failure.getAttribute("message") == 'multi\nline\t& "msg"\r\n<x>', repr(failure.getAttribute("message"))
    assert failure.getAttribute("type") == "assert"
    out = text_of(edges.getElementsByTagName("system-out")[0])
    assert out == "a]]>b <?pi?> <![CDATA[\n\n]]\nx\n", repr(out)

    shown = cases[("src/lib.md", "caf\u00e9 (line 3)")]
    assert text_of(shown.getElementsByTagName("system-out")[0]) == "shown \u2713\n"

    late = cases[("integration", "late")]
    assert late.getElementsByTagName("failure")[0].getAttribute("type") == "timeout"
    assert not late.getElementsByTagName("system-out")

    bench = cases[("benchmark::bench", "fast")]
    assert bench.getAttribute("time") == "98765.5"


if __name__ == "__main__":
    main(sys.argv[1])
