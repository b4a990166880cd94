#!/usr/bin/env python3
"""Splits an observation file into parts and merges the parts' result tables.

  obs_parts.py split INPUT OUTDIR (--parts N | --size K) [--windows]
  obs_parts.py merge INPUT PARAM OUTDIR [--windows]
  obs_parts.py check INPUT PARAM [--windows] [--csv]

split writes OUTDIR/part-0001/<name of INPUT>, part-0002/... : each part keeps the header lines
of its layout (plain: the count and two title lines; /W: 19 lines, the count and three more),
announces its own number of observations, holds its share of the data lines in file order and
ends with the lines that follow the data (the front end's "/*" and "3,0,0").

merge reads the result tables of every part in OUTDIR (.sim.txt, .det.txt, .sim.csv, .det.csv,
whichever part 1 has) and writes them next to INPUT as one run over INPUT would: one header, the
rows in observation order; part 1's TKX.LOG goes to the current folder. The header lines and the
log name PARAM and INPUT as given here, as they would be on that run's command line (the parts
run with PARAM's full path). A part whose table lacks rows (its run stopped) stops the merge with
a message naming it. Before it writes anything the merge checks that none of the files it writes
is PARAM or INPUT, as the engine does.

check reads the count line as the engine does and checks that none of the tables (text, or CSV
with --csv) and TKX.LOG that the merge will write is PARAM or INPUT, with the engine's messages.
"""
import argparse
import os
import re
import sys

PLAIN_BEFORE, PLAIN_AFTER = 0, 2
WINDOWS_BEFORE, WINDOWS_AFTER = 19, 3
TABLES = (".sim.txt", ".det.txt", ".sim.csv", ".det.csv")
TEXT_HEADER_LINES = 4
NUMBER = re.compile(r"\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*")


class PartsError(Exception):
    pass


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().splitlines(keepends=True)


def line_end(lines):
    return b"\r\n" if lines and lines[0].endswith(b"\r\n") else b"\n"


def read_count(line):
    """The count line's number of observations: a whole number and nothing else on the line,
    else the engine's message."""
    text = line.decode("latin-1").rstrip("\r\n")
    match = NUMBER.fullmatch(text)
    value = float(match.group(0)) if match else None
    if value is None or value != int(value):
        raise PartsError(f'Number of observations in input file is not a whole number: "{text.strip()}".')
    if value < 0:
        raise PartsError(f"Number of observations in input file is negative ({int(value)}).")
    return int(value)


def layout(windows):
    return (WINDOWS_BEFORE, WINDOWS_AFTER) if windows else (PLAIN_BEFORE, PLAIN_AFTER)


def split_input(path, windows):
    """The header lines before the count, the count line's end, the lines after it, the data
    lines and the lines after the data."""
    lines = read_lines(path)
    before, after = layout(windows)
    if len(lines) <= before:
        raise PartsError(f"{path}: the file ends before the number of observations")
    count = read_count(lines[before])
    first = before + 1 + after
    data = lines[first:first + count]
    if count < 0 or len(data) < count:
        raise PartsError(f"{path}: the file announces {count} observations but holds {len(data)} data lines")
    return lines[:before], lines[before + 1:first], data, lines[first + count:], line_end(lines)


def part_dirs(outdir):
    names = sorted(n for n in os.listdir(outdir) if n.startswith("part-") and n[5:].isdigit())
    if not names:
        raise PartsError(f"{outdir}: no part-NNNN folders")
    return [os.path.join(outdir, n) for n in names]


def do_split(args):
    before, after, data, trailer, end = split_input(args.input, args.windows)
    size = args.size if args.size else -(-len(data) // max(args.parts, 1))
    size = max(size, 1)
    name = os.path.basename(args.input)
    os.makedirs(args.outdir, exist_ok=True)
    parts = [data[i:i + size] for i in range(0, len(data), size)] or [[]]
    for k, rows in enumerate(parts, start=1):
        folder = os.path.join(args.outdir, "part-%04d" % k)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as out:
            out.writelines(before)
            out.write(str(len(rows)).encode() + end)
            out.writelines(after)
            out.writelines(rows)
            out.writelines(trailer)
    print(f"{len(data)} observations in {len(parts)} parts of up to {size}")


def header_of(lines, param, inp):
    """The four header lines of a part's text table rewritten for the whole run."""
    if len(lines) < TEXT_HEADER_LINES:
        raise PartsError("a table has fewer than four header lines")
    version, used_param, used_input, command = lines[:TEXT_HEADER_LINES]
    end = b"\r\n" if version.endswith(b"\r\n") else b"\n"
    strip = lambda b: b.rstrip(b"\r\n")
    command = strip(command)
    command = command.replace(strip(used_param).upper(), param.encode().upper(), 1)
    command = command.replace(strip(used_input).upper(), inp.encode().upper(), 1)
    return [version, param.encode() + end, inp.encode() + end, command + end]


def target_stem_of(path):
    name = os.path.basename(path)
    stem = name[:name.rfind(".")] if "." in name else name
    return stem, path[:len(path) - len(name)] + stem


def check_outputs(targets, param, inp):
    """Stops before anything is written when a file the merge writes is an input."""
    for target in targets:
        for role, given in (("the parameter file", param), ("the observation file", inp)):
            if os.path.exists(target) and os.path.samefile(target, given):
                raise PartsError(f"The output file {target} is {role} {given};"
                                 " the run stops before it writes anything.")


def do_check(args):
    split_input(args.input, args.windows)
    _, target_stem = target_stem_of(args.input)
    tables = TABLES[2:] if args.csv else TABLES[:2]
    check_outputs([target_stem + t for t in tables] + ["TKX.LOG"], args.param, args.input)


def do_merge(args):
    folders = part_dirs(args.outdir)
    name = os.path.basename(args.input)
    stem, target_stem = target_stem_of(args.input)
    present = [t for t in TABLES if os.path.exists(os.path.join(folders[0], stem + t))]
    check_outputs([target_stem + t for t in present] + ["TKX.LOG"], args.param, args.input)
    counts = []
    for folder in folders:
        _, _, data, _, _ = split_input(os.path.join(folder, name), args.windows)
        counts.append(len(data))
    merged = 0
    for suffix in TABLES:
        first = os.path.join(folders[0], stem + suffix)
        if not os.path.exists(first):
            continue
        text = suffix.endswith(".txt")
        out_lines = []
        titles = None
        for folder, count in zip(folders, counts):
            path = os.path.join(folder, stem + suffix)
            if not os.path.exists(path):
                raise PartsError(f"{path}: missing (did the run of this part fail?)")
            lines = read_lines(path)
            head = TEXT_HEADER_LINES if text else 0
            extra = len(lines) - head - count
            if extra < 0 or (titles is not None and extra != titles):
                raise PartsError(f"{path}: {len(lines) - head} lines for {count} observations"
                                 " (did the run of this part stop early?)")
            if titles is None:
                titles = extra
                if text:
                    out_lines += header_of(lines, args.param, args.input)
                out_lines += lines[head:head + extra]
            out_lines += lines[head + extra:]
        with open(target_stem + suffix, "wb") as out:
            out.writelines(out_lines)
        merged += 1
    log = os.path.join(folders[0], "TKX.LOG")
    if os.path.exists(log):
        # The parts ran with the parameter file's full path; the log names it as given.
        with open(log, "rb") as f:
            text = f.read()
        with open("TKX.LOG", "wb") as out:
            out.write(text.replace(os.path.realpath(args.param).encode(), args.param.encode()))
    if merged == 0:
        raise PartsError(f"{folders[0]}: no result tables (.sim.txt, .det.txt, .sim.csv, .det.csv)")
    print(f"merged {sum(counts)} observations of {len(folders)} parts into {target_stem}.*")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    split = sub.add_parser("split")
    split.add_argument("input")
    split.add_argument("outdir")
    how = split.add_mutually_exclusive_group(required=True)
    how.add_argument("--parts", type=int)
    how.add_argument("--size", type=int)
    split.add_argument("--windows", action="store_true")
    merge = sub.add_parser("merge")
    merge.add_argument("input")
    merge.add_argument("param")
    merge.add_argument("outdir")
    merge.add_argument("--windows", action="store_true")
    check = sub.add_parser("check")
    check.add_argument("input")
    check.add_argument("param")
    check.add_argument("--windows", action="store_true")
    check.add_argument("--csv", action="store_true")
    args = parser.parse_args()
    try:
        {"split": do_split, "merge": do_merge, "check": do_check}[args.command](args)
    except (PartsError, OSError) as error:
        print(f"obs_parts.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
