#!/usr/bin/env bash
# Times a whole quiet run and reports samples per second and the peak memory.
#
# Usage: scripts/bench_run.sh [-e engine] [-s samples-kind] [-r repeats] [count] [options...]
#
#   count     samples (default 10000)
#   options   engine options, e.g. /L /A4 for toxicity searches
#   -e        the engine (default build/engine/driver/tkx_239)
#   -s        bundled: the bundled file's five speciation samples over and over (default);
#             generated: varied sea water for the bundled parameter file (scripts/gen_samples.py);
#             small: varied sea water for the 8-component system scripts/bench/small_seawater.dat
#   -r        runs; the fastest is reported (default 1)
#
# For example scripts/bench_run.sh 1000 /L /A4 times toxicity searches. The machine's other work
# shows in the times: repeat (-r) and compare engines in the same minute.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
engine=$repo/build/engine/driver/tkx_239
kind=bundled
repeats=1
while getopts "e:s:r:" flag; do
  case $flag in
    e) engine=$OPTARG ;;
    s) kind=$OPTARG ;;
    r) repeats=$OPTARG ;;
    *) sed -n '4,13p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
samples=${1:-10000}
shift || true
options=("$@")
[ -x "$engine" ] || { echo "build the engine first (see README)" >&2; exit 1; }
engine=$(realpath "$engine")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The samples file bench.txt in $work and the parameter file that goes with it.
source "$here/bench/samples.sh"
write_bench_samples "$kind" "$samples" "$work"
cd "$work"
best=""
for ((run = 1; run <= repeats; ++run)); do
  start=$(date +%s.%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%M" -o mem.txt "$engine" "$param" bench.txt /QQ "${options[@]}" >/dev/null
  else
    "$engine" "$param" bench.txt /QQ "${options[@]}" >/dev/null
    echo "unknown (install the time package)" > mem.txt
  fi
  end=$(date +%s.%N)
  seconds=$(python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$start" "$end")
  if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" "$seconds" "$best"; then
    best=$seconds
  fi
done
python3 -c "import sys; s=float(sys.argv[1]); n=int(sys.argv[2]); print(f'{n} samples in {s:.3f} s: {n/s:.0f} samples/s ({1e6*s/n:.1f} us per sample), peak memory {sys.argv[3]} KiB')" "$best" "$samples" "$(cat mem.txt)"
