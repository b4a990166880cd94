#!/usr/bin/env bash
# Measures the cost of an empty run (one observation, quiet) of one or more engine builds: the
# instructions (callgrind, with the dynamic loader's share), the page faults, the file-system
# calls (strace, when installed) and the mean wall and CPU time of many runs beside those of
# /bin/true.
# The runs of the engines and of /bin/true alternate in rounds, so that the machine's other work
# weighs on all of them alike; the load average is printed with the times. Each engine runs in a
# folder of its own: one that truncates its files would otherwise leave the next one blocks on
# the disk to free (ext4 writes a truncated file's new bytes out when it is closed).
#
# Usage: scripts/bench_startup.sh [-s bundled|small] [-n runs] [ENGINE...]
#
# ENGINE defaults to build/engine/driver/tkx_239; runs defaults to 500.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
kind=bundled
runs=500
while getopts "s:n:" flag; do
  case $flag in
    s) kind=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) sed -n '9,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=("$repo/build/engine/driver/tkx_239")
for i in "${!engines[@]}"; do engines[$i]=$(realpath "${engines[$i]}"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench/samples.sh"
write_bench_samples "$kind" 1 "$work"
cd "$work"
echo "cores: $(nproc)   empty run: $(basename "$param"), one observation, /QQ"
for engine in "${engines[@]}"; do
  echo "$engine"
  if command -v valgrind >/dev/null; then
    valgrind --tool=callgrind --callgrind-out-file=run.cg "$engine" "$param" bench.txt /QQ >/dev/null 2>valgrind.txt
    total=$(sed -n 's/.*refs: *//p' valgrind.txt | tr -d ,)
    loader=$(callgrind_annotate run.cg 2>/dev/null | awk '/ld-linux|\/elf\/|dl-/ {gsub(",", "", $1); s += $1} END {print s + 0}')
    python3 -c "import sys; t, l = int(sys.argv[1]), int(sys.argv[2]); print(f'  instructions: {t / 1e6:.2f} M, of them in the dynamic loader {l / 1e6:.2f} M')" \
      "$total" "$loader"
  else
    echo "  instructions: valgrind is not installed (apt-get install valgrind)"
  fi
  if command -v strace >/dev/null; then
    strace -f -c -o strace.txt -e trace=%file "$engine" "$param" bench.txt /QQ >/dev/null
    awk 'NR > 2 && $1 !~ /^-/ && $NF != "total" {n += $4; list = list " " $NF " " $4}
         END {print "  file-system calls: " n " (" substr(list, 2) ")"}' strace.txt
  fi
done
# Wall times and page faults: every round runs each program once, each engine in its folder.
python3 - "$runs" "$param" "${engines[@]}" <<'PY'
import os, shutil, statistics, subprocess, sys, time
runs, param, engines = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
programs = [["/bin/true"]] + [[e, param, "bench.txt", "/QQ"] for e in engines]
folders = [os.getcwd()]
for i in range(len(engines)):
    folder = os.path.join(os.getcwd(), f"engine{i + 1}")
    os.makedirs(folder, exist_ok=True)
    shutil.copy("bench.txt", folder)
    folders.append(folder)
wall = [0.0] * len(programs)
times = [[] for _ in programs]
faults = [0] * len(programs)
cpu = [0.0] * len(programs)
devnull = os.open(os.devnull, os.O_WRONLY)
load = os.getloadavg()[0]
for _ in range(runs):
    for i, argv in enumerate(programs):
        os.chdir(folders[i])
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status, usage = os.wait4(pid, 0)
        times[i].append(time.perf_counter() - start)
        wall[i] += times[i][-1]
        faults[i] += usage.ru_minflt + usage.ru_majflt
        cpu[i] += usage.ru_utime + usage.ru_stime
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{argv[0]} failed")
load = (load + os.getloadavg()[0]) / 2
print(f"mean (and median wall) of {runs} runs each (load average about {load:.1f} on {os.cpu_count()} cores):")
for argv, w, t, c, f in zip(programs, wall, times, cpu, faults):
    print(f"  {w / runs * 1000:6.3f} ms wall ({statistics.median(t) * 1000:.3f})  {c / runs * 1000:6.3f} ms CPU"
          f"  {f / runs:5.0f} page faults  {argv[0]}")
PY
