#!/usr/bin/env python3
"""The benchmark table gives each row its aim and whether the run met it,
and ends with the rows that did not."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "bench_table.py")


def run(name, **counters):
    run = {"name": name, "run_type": "iteration", "real_time": 10.0, "time_unit": "ms"}
    run.update(counters)
    return run


# Each case: a run of one program, the aim text and the verdict expected.
CASES = [
    # The ratio against its reference, held to at most the aim.
    (run("Met", figure_ms=11, reference_ms=10, ratio=1.1, aim=1.2), "ratio <= 1.2", "yes"),
    (run("Missed", figure_ms=15, reference_ms=10, ratio=1.5, aim=1.2), "ratio <= 1.2", "NO"),
    # A rate against its reference, held to at least the aim.
    (run("RateMet", **{"figure_kB/s": 95, "reference_kB/s": 100, "ratio": 0.95, "aim_at_least": 0.9}),
     "ratio >= 0.9", "yes"),
    (run("RateMissed", **{"figure_kB/s": 50, "reference_kB/s": 100, "ratio": 0.5, "aim_at_least": 0.9}),
     "ratio >= 0.9", "NO"),
    # Another counter of the run named by the aim.
    (run("Difference", figure_ms=6, reference_ms=5, ratio=1.2, difference_ms=1.6, aim_difference_ms=2),
     "difference_ms <= 2", "yes"),
    (run("Kept", kept_keys_per_s=25, aim_at_least_kept_keys_per_s=30), "kept_keys_per_s >= 30", "NO"),
    # A time with a ratio counter of its own.
    (run("OwnRatio", x_plain_call=0.2, aim=0.25), "ratio <= 0.25", "yes"),
    # An aim on such a counter is no ratio of the row's.
    (run("AimOnRatio", line_use_ratio=0.28, aim_at_least_line_use_ratio=0.9), "line_use_ratio >= 0.9", "NO"),
    # No aim: nothing to meet.
    (run("Free", figure_ms=11, reference_ms=10, ratio=1.1), "", ""),
    # A figure and its reference without a ratio counter: the ratio is theirs.
    (run("NoRatio", figure_ms=4, reference_ms=2, aim=1.5), "ratio <= 1.5", "NO"),
    # An aim on the figure itself, in the table's form (aim_<counter>).
    (run("FigureAim", figure_ms=4, reference_ms=3, aim_figure_ms=50), "figure_ms <= 50", "yes"),
]
# Google Benchmark's additions to a name for its own settings are left out.
SUFFIXED = run("Rounds/10MiB/iterations:1/manual_time", figure_ms=2, reference_ms=1, ratio=2.0)


def column(header, row, name):
    """The text of a row under a heading of the table (columns start where
    their headings start)."""
    names = header.split()
    if name not in names:
        return None
    starts = [header.index(n) for n in names]
    i = names.index(name)
    end = starts[i + 1] if i + 1 < len(starts) else len(row)
    return row[starts[i]:end].strip()


def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "prog.json"), "w") as f:
            json.dump({"benchmarks": [case[0] for case in CASES] + [SUFFIXED]}, f)
        result = subprocess.run([sys.executable, TABLE, folder], capture_output=True, text=True)
    lines = result.stdout.splitlines()
    failures = []
    header = next((l for l in lines if l.startswith("benchmark")), "")
    if "aim" not in header.split() or "within" not in header.split():
        failures.append("no aim and within columns in the header: %r" % header)
    for counters, aim, verdict in CASES:
        row = next((l for l in lines if l.startswith("prog:" + counters["name"] + " ")), None)
        if row is None:
            failures.append("no row for " + counters["name"])
            continue
        got = (column(header, row, "aim"), column(header, row, "within"))
        if got != (aim, verdict):
            failures.append("%s: aim and within %r, expected %r: %r" % (counters["name"], got, (aim, verdict), row))
    aim_row = next((l for l in lines if l.startswith("prog:AimOnRatio ")), "")
    if column(header, aim_row, "ratio") != "0.280 (line_use_ratio)":
        failures.append("the ratio of a row with an aim on its ratio counter: %r" % aim_row)
    no_ratio_row = next((l for l in lines if l.startswith("prog:NoRatio ")), "")
    if column(header, no_ratio_row, "ratio") != "2.000":
        failures.append("the ratio of a row with a figure and a reference and no ratio counter: %r" % no_ratio_row)
    if not any(l.split()[:1] == ["prog:Rounds/10MiB"] for l in lines):
        failures.append("no row named prog:Rounds/10MiB")
    missed = [l for l in lines if l.startswith("outside their aims:")]
    if missed != ["outside their aims: prog:Missed, prog:RateMissed, prog:Kept, prog:AimOnRatio, prog:NoRatio"]:
        failures.append("closing line: %r" % missed)
    if result.returncode != 0:
        failures.append("exit code %d (a row outside its aim is no failure of the run)" % result.returncode)
    for f in failures:
        print("bench_table: " + f)
    if failures:
        print(result.stdout)
        return 1
    print("bench_table: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
