#!/usr/bin/env python3
"""Runs a command and prints "SECONDS PEAK_KIB CPU_SECONDS": the wall time, the peak resident
memory of the command in KiB and the processor time of all its threads (user and system). The
command's standard output is kept aside; when the command fails, its last lines are shown and
this exits with the command's status.

The peak comes from GNU time (/usr/bin/time, Debian's package "time") when it is installed: the
kernel's count for the command alone. Without it the command's VmHWM in /proc is read every few
milliseconds while it runs. (This process's own rusage of its children cannot be used: a child
starts as a copy of the Python interpreter, whose size the count then never falls below.)

Usage: measure.py COMMAND [ARGUMENTS...]
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"


def run_with_gnu_time(command, output):
    with tempfile.NamedTemporaryFile("r", suffix=".peak") as peak_file:
        result = subprocess.run([GNU_TIME, "-f", "%M", "-o", peak_file.name] + command, stdout=output)
        lines = peak_file.read().split()
        return result.returncode, int(lines[-1]) if lines and lines[-1].isdigit() else 0


def high_water_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return 0


def run_with_polling(command, output):
    process = subprocess.Popen(command, stdout=output)
    peak = 0
    while process.poll() is None:
        peak = max(peak, high_water_kib(process.pid))
        time.sleep(0.002)
    return process.returncode, peak


def main():
    command = sys.argv[1:]
    if not command:
        sys.exit(__doc__)
    with tempfile.TemporaryFile("w+") as output:
        # The children's processor time, from before and after: the command's own (GNU time
        # waits for it and counts its children in its own).
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        if os.access(GNU_TIME, os.X_OK):
            status, peak = run_with_gnu_time(command, output)
        else:
            status, peak = run_with_polling(command, output)
        seconds = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        if status != 0:
            output.seek(0)
            last = output.read().splitlines()[-5:]
            print(f"failed with status {status}: {' '.join(command)}", *last, sep="\n", file=sys.stderr)
            sys.exit(status if status > 0 else 1)
    print(f"{seconds:.6f} {peak} {cpu:.6f}")


if __name__ == "__main__":
    main()
