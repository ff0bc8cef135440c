#!/usr/bin/env python3
"""Every aim a benchmark sets names a counter its row has, so that the table
of scripts/bench.sh can judge it (bench_table.py: aim_<counter> and
aim_at_least_<counter> hold that counter of the run; an aim on a counter the
run lacks leaves the row without a verdict).

Usage: bench_aims_test.py SOURCE_ROOT

Looks through the benchmarks' sources under bench/: an aim on a counter is
met by a counter of the same name set in the same file, by the counters a
PairedRuns report of a unit sets there (figure_<unit>, reference_<unit>,
ratio and its spread), or by Google Benchmark's bytes_per_second and
items_per_second where the file sets what they are made from.
"""
import os
import re
import sys

AIM = re.compile(r'counters\["aim(?:_at_least)?(?:_([A-Za-z0-9_/]+))?"\]')
COUNTER = re.compile(r'counters\["([A-Za-z0-9_/]+)"\]')
REPORT = re.compile(r'\.Report\(\s*state\s*,\s*"([A-Za-z0-9_/]+)"')
BUILT_IN = {"bytes_per_second": "SetBytesProcessed", "items_per_second": "SetItemsProcessed"}
RATIO_COUNTERS = ("ratio", "ratio_upper_quartile", "ratio_lowest", "ratio_highest")


def counters_of(text):
    """The counters a source file sets."""
    names = set(COUNTER.findall(text))
    for unit in REPORT.findall(text):
        names.update(("figure_" + unit, "reference_" + unit) + RATIO_COUNTERS)
    for name, setter in BUILT_IN.items():
        if setter in text:
            names.add(name)
    return names


def unmet_aims(root):
    """(file, line, aim, counter) for each aim whose counter the file never sets."""
    found = []
    for folder, _, files in os.walk(os.path.join(root, "bench")):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, file)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            names = counters_of(text)
            for match in AIM.finditer(text):
                subject = match.group(1)
                if subject is None or subject in names:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                found.append((os.path.relpath(path, root), line, match.group(0), subject))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    if not os.path.isdir(os.path.join(root, "bench")):
        print("bench_aims: no bench folder under %s" % root)
        return 1
    unmet = unmet_aims(root)
    for path, line, aim, subject in unmet:
        print("bench_aims: %s:%d: %s names the counter %r, which the benchmark never sets" % (path, line, aim, subject))
    if unmet:
        return 1
    print("bench_aims: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
