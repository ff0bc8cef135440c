#!/usr/bin/env python3
"""Sums a build's ninja log into compile and link time and lists the slowest
steps of each, beside the wall-clock figures the caller measured."""
import argparse
import os


def read_steps(path):
    """The last run of each output: (seconds, output)."""
    steps = {}
    with open(path) as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            steps[output] = (end - start) / 1000.0
    return [(seconds, output) for output, seconds in steps.items()]


def is_compile(output):
    return output.endswith(".o")


def minutes(seconds):
    return f"{seconds / 60:5.1f} min"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--configure", type=float, default=0.0)
    parser.add_argument("--build", type=float, default=0.0)
    parser.add_argument("--test", type=float, default=0.0)
    parser.add_argument("--cores", default="")
    parser.add_argument("--top", type=int, default=20)
    args = parser.parse_args()

    steps = read_steps(args.log)
    compiles = sorted((s for s in steps if is_compile(s[1])), reverse=True)
    links = sorted((s for s in steps if not is_compile(s[1]) and
                    (os.path.splitext(s[1])[1] in ("", ".so", ".a"))),
                   reverse=True)
    others = len(steps) - len(compiles) - len(links)
    compile_cpu = sum(s for s, _ in compiles)
    link_cpu = sum(s for s, _ in links)
    share = compile_cpu / (compile_cpu + link_cpu) if compiles or links else 0

    print(f"cores {args.cores}: {len(steps)} build steps "
          f"({len(compiles)} compiles, {len(links)} links, {others} other)")
    print(f"configure        {minutes(args.configure)}")
    print(f"build (wall)     {minutes(args.build)}  of it compile ~{minutes(args.build * share)}, "
          f"link ~{minutes(args.build * (1 - share))}")
    print(f"  compile (cpu)  {minutes(compile_cpu)}")
    print(f"  link (cpu)     {minutes(link_cpu)}")
    print(f"test (wall)      {minutes(args.test)}")
    print(f"total (wall)     {minutes(args.configure + args.build + args.test)}")
    print(f"slowest {args.top} compile units:")
    for seconds, output in compiles[:args.top]:
        print(f"  {seconds:6.1f} s  {output}")
    print(f"slowest {args.top} links:")
    for seconds, output in links[:args.top]:
        print(f"  {seconds:6.1f} s  {output}")


if __name__ == "__main__":
    main()
