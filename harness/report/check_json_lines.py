"""Checks that every line of a JSON event stream parses on its own, and that awkward texts read back."""
import json
import sys

REPLACEMENT = "\ufffd"


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\n"), "the stream must end with a line feed"
    events = [json.loads(line.decode("utf-8")) for line in data.split(b"\n")[:-1]]
    results = {e["name"]: e for e in events if e.get("type") in ("test", "bench") and e.get("event") != "started"}

    quoted = results['say "hi" & <bye>\\now']
    assert quoted["event"] == "failed"
    assert quoted["exec_time"] == 0.0123
    assert quoted["stdout"] == "esc \x1b[31m red\x7f nul \x00 tab\t cr\r bad " + REPLACEMENT + " end\n", quoted

    edges = results["mod::cdata_edges"]
    assert edges["message"] == 'multi\nline\t& "msg"\r\n<x>'
    assert edges["stdout"] == "a]]>b <?pi?> <![CDATA[\n\n]]\nx\n"

    assert results["src/lib.md - café (line 3)"]["stdout"] == "shown \u2713\n"
    assert results["slow"] == {"type": "test", "name": "slow", "event": "ignored", "message": 'needs "network"'}
    assert results["late"]["reason"] == "time limit exceeded"
    assert results["bench::fast"] == {"type": "bench", "name": "bench::fast", "median": 1234.5,
                                      "deviation": 0.25, "mib_per_second": 3}

    started = events[0]
    assert started == {"type": "suite", "event": "started", "test_count": 6, "shuffle_seed": 7}, started
    finished = [e for e in events if e.get("type") == "suite" and e.get("event") in ("ok", "failed")][0]
    assert finished == {"type": "suite", "event": "failed", "passed": 1, "failed": 3, "ignored": 1,
                        "measured": 1, "filtered_out": 0, "exec_time": 4}, finished

    listed = [e for e in events if e.get("event") == "discovered"]
    assert len(listed) == 4
    assert listed[3]["name"] == 'needs "quotes"\tand tabs'
    assert listed[3]["ignore"] is True and listed[3]["ignore_message"] == "why\n"
    assert listed[3]["source_path"] == "tests\\pellimo\\main.cpp"
    completed = events[-1]
    assert completed == {"type": "suite", "event": "completed", "tests": 4, "benchmarks": 0, "total": 4,
                         "ignored": 1}, completed


if __name__ == "__main__":
    main(sys.argv[1])
