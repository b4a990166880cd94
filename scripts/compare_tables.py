#!/usr/bin/env python3
"""Compares result tables (.sim.txt, .det.txt) of two runs cell by cell.

Usage: compare_tables.py REFERENCE NEW [--ignore TITLE ...] [--show K] [--any-header]

The tables are fixed-width: two label cells of 22 characters, then cells of 15 (.sim) or 17
(.det) characters. Every cell is compared as text except those under an ignored title ("# Iter."
by default). Lines that are not table rows (the four header lines) must be equal as a whole, unless
--any-header.
Prints a summary and the first K differences (with the relative difference of numbers) and exits
with 1 when any cell differs, 2 when the tables have different shapes.
"""
import argparse
import sys

LABEL_WIDTH = 22


def cell_width(path):
    return 15 if ".sim." in path else 17


def split_cells(line, width):
    cells = [line[0:LABEL_WIDTH], line[LABEL_WIDTH:2 * LABEL_WIDTH]]
    at = 2 * LABEL_WIDTH
    while at < len(line):
        cells.append(line[at:at + width])
        at += width
    return [c.strip() for c in cells]


def read_lines(path):
    with open(path, newline="") as f:
        text = f.read()
    lines = text.split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def as_number(text):
    try:
        return float(text)
    except ValueError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("reference")
    parser.add_argument("new")
    parser.add_argument("--ignore", action="append", default=None)
    parser.add_argument("--show", type=int, default=10)
    parser.add_argument("--header-lines", type=int, default=4)
    parser.add_argument("--any-header", action="store_true",
                        help="do not compare the header lines (runs of different parameter files)")
    args = parser.parse_args()
    ignore = set(args.ignore if args.ignore is not None else ["# Iter."])
    width = cell_width(args.reference)
    ref, new = read_lines(args.reference), read_lines(args.new)
    if len(ref) != len(new):
        print(f"{args.new}: {len(new)} lines, reference {len(ref)}")
        return 2
    head = args.header_lines
    for i in range(0 if args.any_header else min(head, len(ref))):
        if ref[i] != new[i]:
            print(f"{args.new}: header line {i + 1} differs")
            return 2
    titles = split_cells(ref[head], width) if len(ref) > head else []
    skip = {k for k, t in enumerate(titles) if t in ignore}
    cells = differing = 0
    worst = 0.0
    shown = []
    for n in range(head, len(ref)):
        a, b = split_cells(ref[n], width), split_cells(new[n], width)
        if len(a) != len(b):
            print(f"{args.new}: line {n + 1} has {len(b)} cells, reference {len(a)}")
            return 2
        for k, (x, y) in enumerate(zip(a, b)):
            if k in skip:
                continue
            cells += 1
            if x == y:
                continue
            differing += 1
            u, v = as_number(x), as_number(y)
            rel = abs(u - v) / max(abs(u), abs(v)) if u is not None and v is not None and (u or v) else None
            if rel is not None:
                worst = max(worst, rel)
            if len(shown) < args.show:
                title = titles[k] if k < len(titles) else f"cell {k + 1}"
                label = a[1] or a[0]
                shown.append(f"  line {n + 1} ({label}) {title}: {x} -> {y}"
                             + (f" (relative {rel:.2e})" if rel is not None else ""))
    rows = len(ref) - head
    summary = f"{args.new}: {rows} lines, {cells} cells, {differing} differ"
    if differing:
        summary += f", largest relative difference {worst:.2e}"
    print(summary)
    for line in shown:
        print(line)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
