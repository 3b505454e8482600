#!/usr/bin/env python3
"""Fails when a test skipped for a reason that an install could remove.

usage: check_skipped_tests.py CTEST_JUNIT.xml

Reads the JUnit file that `ctest --output-junit` writes. A test that did not
run (GoogleTest's skip, or ctest's "Not Run") is accepted only when its output
carries the marker that tests/support/skip_reasons.h puts before reasons no
install can fix (real files kept outside the checkout, a port held by another
program). The browser tests run as one ctest test: a "skipped N" line of
node's test runner with N above zero counts as a skip without the marker.
"""
import re
import sys
import xml.etree.ElementTree as ET

MARKER = "[not installable]"
NODE_SKIPPED = re.compile(r"^\W*(?:#|\u2139)\s*skipped\s+(\d+)\s*$")


def main(path):
    root = ET.parse(path).getroot()
    cases = root.iter("testcase")
    total = 0
    bad = []
    allowed = []
    for case in cases:
        total += 1
        name = case.get("name", "?")
        out = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        if case.get("status") != "run" or skipped is not None:
            if case.get("status") == "fail" or case.find("failure") is not None:
                continue  # ctest has already failed the run for it
            if MARKER in out:
                allowed.append(name)
            else:
                reason = skipped.get("message", "") if skipped is not None else case.get("status", "")
                lines = [l for l in out.splitlines() if l.strip()]
                detail = next((lines[i + 1] for i, l in enumerate(lines[:-1]) if l.endswith(": Skipped")), reason)
                bad.append(f"{name}: {detail}")
            continue
        for line in out.splitlines():
            m = NODE_SKIPPED.match(line)
            if m and int(m.group(1)) > 0:
                bad.append(f"{name}: {line.strip()}")
    if total == 0:
        print("check_skipped_tests: no test case in " + path, file=sys.stderr)
        return 1
    for name in allowed:
        print(f"skipped (no install can fix it): {name}")
    if bad:
        print("Tests skipped for a reason an install can fix (scripts/install_deps.sh):", file=sys.stderr)
        for b in bad:
            print("  " + b, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
