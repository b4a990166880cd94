#!/usr/bin/env bash
# Counts the instructions of a whole quiet run under valgrind's callgrind and reports them per
# sample, per solve (VESKA with everything it calls, per call of VESKA) and the share of the
# largest routines. Counts do not depend on the machine's other work, unlike times.
#
# Usage: scripts/bench_instructions.sh [-e engine] [-s bundled|generated|small] [count] [options...]
#
# The samples are those of scripts/bench_run.sh (default 2000 of the bundled kind); options are
# engine options, e.g. /L /A4.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }
engine=$repo/build/engine/driver/tkx_239
kind=bundled
while getopts "e:s:" flag; do
  case $flag in
    e) engine=$OPTARG ;;
    s) kind=$OPTARG ;;
    *) sed -n '6,9p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
samples=${1:-2000}
shift || true
options=("$@")
engine=$(realpath "$engine")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The samples file bench.txt in $work and the parameter file that goes with it.
source "$here/bench/samples.sh"
write_bench_samples "$kind" "$samples" "$work"
cd "$work"
valgrind --tool=callgrind --callgrind-out-file=run.cg "$engine" "$param" bench.txt /QQ "${options[@]}" \
  >/dev/null 2>valgrind.txt
callgrind_annotate --inclusive=yes run.cg > inclusive.txt 2>/dev/null
callgrind_annotate --tree=caller run.cg > callers.txt 2>/dev/null
callgrind_annotate run.cg > self.txt 2>/dev/null
python3 - "$samples" <<'PY'
import re, sys
samples = int(sys.argv[1])
number = lambda text: int(text.replace(",", ""))
total = None
for line in open("valgrind.txt"):
    if "refs:" in line:
        total = number(line.split()[-1])
veska = None
for line in open("inclusive.txt"):
    if re.search(r"tkx::VESKA\(", line):
        veska = number(line.split()[0])
        break
# The callers of VESKA, with their call counts, stand above its line in the caller tree.
calls, block = 0, []
for line in open("callers.txt"):
    if not line.strip():
        block = []
        continue
    block.append(line)
    if re.search(r"\*\s.*tkx::VESKA\(", line):
        calls = sum(int(m.group(1).replace(",", "")) for l in block if (m := re.search(r"\(([\d,]+)x\)", l)))
        break
print(f"{samples} samples: {total / samples / 1000:.1f} k instructions per sample")
if veska and calls:
    print(f"{calls} solves: {veska / calls / 1000:.1f} k instructions per solve (VESKA inclusive), "
          f"{100 * veska / total:.0f} % of the run")
print("largest routines (own instructions):")
rows = 0
for line in open("self.txt"):
    m = re.match(r"\s*([\d,]+) \(\s*([\d.]+)%\)\s+(\S.*)", line)
    if not m or "PROGRAM TOTALS" in line:
        continue
    name = re.sub(r"\s*\[.*\]$", "", m.group(3))
    name = re.sub(r"^[^:]*:", "", name, count=1)
    print(f"  {m.group(2):>5} %  {name[:100]}")
    rows += 1
    if rows == 12:
        break
PY
