#!/usr/bin/env python3
"""Prints one table from the JSON files of the benchmark programs.

Usage: bench_table.py FOLDER [FAILED_PROGRAM ...]

A run that reports figure_<unit>, reference_<unit> and ratio gives those,
the ratio followed by its upper quartile (ratio_upper_quartile) and by the
median difference from the reference (difference_<unit>) when it has them.
Other runs give their time per iteration as the figure; when they report a
ratio counter of their own (ratio, x_*, times_*, *_ratio), that ratio is
shown and the reference is the figure divided by it; otherwise the reference
and the ratio stay empty.
"""
import json
import os
import sys


def ratio_counter(run):
    for key in sorted(run):
        if key == "ratio" or key.startswith("x_") or key.startswith("times_") or key.endswith("_ratio"):
            value = run[key]
            if isinstance(value, (int, float)):
                return key, float(value)
    return None, None


def spread_of(run, unit):
    """The upper quartile of the rounds' ratios and the median difference
    from the reference, where the run gives them."""
    text = ""
    if isinstance(run.get("ratio_upper_quartile"), (int, float)):
        text += " (q3 %.3f)" % run["ratio_upper_quartile"]
    if isinstance(run.get("difference_" + unit), (int, float)):
        text += " (+%.3g %s" % (run["difference_" + unit], unit)
        q3 = run.get("difference_upper_quartile_" + unit)
        text += ", q3 +%.3g)" % q3 if isinstance(q3, (int, float)) else ")"
    return text


def rows_of(program, data):
    for run in data.get("benchmarks", []):
        if run.get("run_type") == "aggregate":
            continue
        name = program + ":" + run.get("name", "?")
        if run.get("error_occurred"):
            yield (name, "failed: " + run.get("error_message", ""), "", "", "")
            continue
        figures = [k for k in run if k.startswith("figure_")]
        if figures:
            unit = figures[0][len("figure_"):]
            ref = run.get("reference_" + unit)
            yield (name, "%.4g" % run[figures[0]], "" if ref is None else "%.4g" % ref, unit,
                   "%.3f" % run.get("ratio", 0) + spread_of(run, unit))
            continue
        unit = run.get("time_unit", "ns")
        figure = float(run.get("real_time", 0))
        key, value = ratio_counter(run)
        if value:
            yield (name, "%.4g" % figure, "%.4g" % (figure / value), unit, "%.3f (%s)" % (value, key))
        else:
            yield (name, "%.4g" % figure, "", unit, "")


def main():
    folder = sys.argv[1]
    failed = sys.argv[2:]
    rows = []
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        program = file[:-len(".json")]
        try:
            with open(os.path.join(folder, file)) as f:
                data = json.load(f)
        except (OSError, ValueError):
            rows.append((program, "no results", "", "", ""))
            continue
        rows.extend(rows_of(program, data))
    for program in failed:
        rows.append((program, "the program failed", "", "", ""))
    head = ("benchmark", "figure", "reference", "unit", "ratio")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(5)]
    print()
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip())
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
