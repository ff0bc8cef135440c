#!/usr/bin/env python3
"""Prints one table from the JSON files of the benchmark programs.

Usage: bench_table.py FOLDER [FAILED_PROGRAM ...]

A run that reports figure_<unit>, reference_<unit> and ratio gives those,
the ratio followed by its upper quartile (ratio_upper_quartile) and by the
median difference from the reference (difference_<unit>) when it has them;
without a ratio counter its ratio is the figure over the reference.
Other runs give their time per iteration as the figure; when they report a
ratio counter of their own (ratio, x_*, times_*, *_ratio), that ratio is
shown and the reference is the figure divided by it; otherwise the reference
and the ratio stay empty.

A run gives the aims it is held to as counters: aim (the ratio at most),
aim_at_least (the ratio at least), aim_<counter> (that counter of the run at
most) and aim_at_least_<counter> (at least). Each row shows its aims and
whether the run is within them; the table ends with the rows that are not.
A row outside its aim is a finding, not a failure of the run: the exit code
says only whether every program ran.
"""
import json
import os
import re
import sys


def ratio_counter(run):
    for key in sorted(run):
        if key.startswith("aim"):
            continue
        if key == "ratio" or key.startswith("x_") or key.startswith("times_") or key.endswith("_ratio"):
            value = run[key]
            if isinstance(value, (int, float)):
                return key, float(value)
    return None, None


def figure_ratio(run, figure, reference):
    """The run's ratio; without one, the figure over its reference (None
    when there is no reference to divide by)."""
    if isinstance(run.get("ratio"), (int, float)):
        return float(run["ratio"])
    if isinstance(figure, (int, float)) and isinstance(reference, (int, float)) and reference > 0:
        return float(figure) / reference
    return None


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


def aims_of(run, ratio):
    """The run's aims as (text, met) pairs; met is None when the run lacks
    the counter an aim names."""
    aims = []
    for key in sorted(run):
        value = run[key]
        if not key.startswith("aim") or not isinstance(value, (int, float)):
            continue
        rest = key[len("aim"):]
        at_least = rest.startswith("_at_least")
        if at_least:
            rest = rest[len("_at_least"):]
        if rest and not rest.startswith("_"):
            continue
        subject = rest[1:] or "ratio"
        figure = ratio if subject == "ratio" else run.get(subject)
        met = None
        if isinstance(figure, (int, float)):
            met = figure >= value if at_least else figure <= value
        aims.append(("%s %s %g" % (subject, ">=" if at_least else "<=", value), met))
    return aims


def verdict_of(aims):
    if not aims:
        return ""
    if any(met is None for _, met in aims):
        return "no figure"
    return "yes" if all(met for _, met in aims) else "NO"


def with_aims(row, run, ratio):
    aims = aims_of(run, ratio)
    return row + ("; ".join(text for text, _ in aims), verdict_of(aims))


def row_name(program, run):
    """The run's name without what Google Benchmark adds to it for its own
    settings (iterations, the clock it times by)."""
    name = re.sub(r"/(iterations:\d+|manual_time|real_time)(?=/|$)", "", run.get("name", "?"))
    return program + ":" + name


def rows_of(program, data):
    for run in data.get("benchmarks", []):
        if run.get("run_type") == "aggregate":
            continue
        name = row_name(program, run)
        if run.get("error_occurred"):
            yield (name, "failed: " + run.get("error_message", ""), "", "", "", "", "")
            continue
        figures = [k for k in run if k.startswith("figure_")]
        if figures:
            unit = figures[0][len("figure_"):]
            ref = run.get("reference_" + unit)
            ratio = figure_ratio(run, run[figures[0]], ref)
            yield with_aims((name, "%.4g" % run[figures[0]], "" if ref is None else "%.4g" % ref, unit,
                             "" if ratio is None else "%.3f" % ratio + spread_of(run, unit)), run, ratio)
            continue
        unit = run.get("time_unit", "ns")
        figure = float(run.get("real_time", 0))
        key, value = ratio_counter(run)
        if value:
            yield with_aims((name, "%.4g" % figure, "%.4g" % (figure / value), unit, "%.3f (%s)" % (value, key)),
                            run, value)
        else:
            yield with_aims((name, "%.4g" % figure, "", unit, ""), run, None)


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
            rows.append((program, "no results", "", "", "", "", ""))
            continue
        rows.extend(rows_of(program, data))
    for program in failed:
        rows.append((program, "the program failed", "", "", "", "", ""))
    head = ("benchmark", "figure", "reference", "unit", "ratio", "aim", "within")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    print()
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip())
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
    outside = [r[0] for r in rows if r[6] in ("NO", "no figure")]
    if outside:
        print("outside their aims: " + ", ".join(outside))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
