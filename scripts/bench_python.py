#!/usr/bin/python3
"""Times the tkx package against the engine: Model.run on N samples of the bundled example
against tkx_239's own run of the same file (/O2 /QQ: the CSV tables), and T Python threads each
running a model against one thread alone.

Usage: PYTHONPATH=build/python scripts/bench_python.py [--count N] [--threads T] [--options OPTS]
                                                         [--engine build/engine/driver/tkx_239]

Prints the seconds of each run, Model.run's time over the engine's (target: at most 1.10) and
the threads' speed-up over one thread (target: at least 3 with 4 threads on 4 free cores), with
the core count and the load average, since the machine's other work shows in the times.
"""
import argparse
import os
import subprocess
import tempfile
import threading
import time

import tkx

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PARAM = os.path.join(REPO, "model", "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat")


def write_samples(count, path):
    """The bundled example's samples (plain layout) repeated to count rows, each its own label."""
    lines = open(os.path.join(REPO, "model", "seawater_samples.txt"), newline="").read().replace("\r\n", "\n")
    lines = lines.split("\n")
    data = [line for line in lines[3:] if line.strip() and "-999" not in line]
    out = [str(count), lines[1], lines[2]]
    for i in range(count):
        line = data[i % len(data)]
        out.append("S%06d" % i + line[len(line.split()[0]):])
    with open(path, "w", newline="") as file:
        file.write("\r\n".join(out) + "\r\n")


def timed(call):
    start = time.perf_counter()
    value = call()
    return time.perf_counter() - start, value


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=100000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--options", default="/M")
    parser.add_argument("--engine", default=os.path.join(REPO, "build", "engine", "driver", "tkx_239"))
    args = parser.parse_args()
    print(f"cores: {os.cpu_count()} (this process may use {len(os.sched_getaffinity(0))}); "
          f"load average {os.getloadavg()[0]:.1f}; {args.count} samples, options {args.options}")
    with tempfile.TemporaryDirectory() as work:
        samples = os.path.join(work, "bench.txt")
        write_samples(args.count, samples)
        engine, _ = timed(lambda: subprocess.run([args.engine, PARAM, samples, *args.options.split(), "/O2", "/QQ"],
                                                 cwd=work, check=True, stdout=subprocess.DEVNULL))
        engine_j1, _ = timed(lambda: subprocess.run(
            [args.engine, PARAM, samples, *args.options.split(), "/O2", "/QQ", "/J1"], cwd=work, check=True,
            stdout=subprocess.DEVNULL))
        model = tkx.Model(PARAM)
        from_file, result = timed(lambda: model.run(samples, args.options))
        reading, frame = timed(lambda: tkx.read_observations(samples))
        from_frame, _ = timed(lambda: model.run(frame, args.options))
        print(f"engine tkx_239 /O2:          {engine:7.2f} s")
        print(f"engine tkx_239 /O2 /J1:      {engine_j1:7.2f} s")
        print(f"Model.run(file):             {from_file:7.2f} s  ({from_file / engine:.2f} of the engine's time)")
        print(f"Model.run(DataFrame):        {from_frame:7.2f} s  ({from_frame / engine:.2f}; "
              f"read_observations {reading:.2f} s)")
        print(f"  tables: main {result.main.shape}, detail {result.detail.shape}")

        # Threads: each runs its own model on a quarter-sized file, so that the whole stays short.
        part = max(1, args.count // args.threads)
        part_file = os.path.join(work, "part.txt")
        write_samples(part, part_file)
        one, _ = timed(lambda: tkx.Model(PARAM).run(part_file, args.options))
        threads = [threading.Thread(target=lambda: tkx.Model(PARAM).run(part_file, args.options))
                   for _ in range(args.threads)]

        def together():
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()

        many, _ = timed(together)
        print(f"1 thread, {part} samples:     {one:7.2f} s")
        print(f"{args.threads} threads, {part} samples each: {many:7.2f} s  "
              f"(speed-up {args.threads * one / many:.2f} over one thread)")


if __name__ == "__main__":
    main()
