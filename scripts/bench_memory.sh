#!/usr/bin/env bash
# Peak resident memory of whole runs over growing sample counts, for speciation and for toxicity
# searches: when memory is flat in the count, each run's peak at the largest count is that of the
# smallest.
#
# Usage: scripts/bench_memory.sh [-s samples-kind] ENGINE [counts...]
#
#   ENGINE    the engine to run, e.g. build/engine/driver/tkx_239
#   counts    sample counts (default 10000 100000)
#   -s        the samples of scripts/bench/samples.sh: generated (default: varied sea water for
#             the bundled parameter file), small (the 8-component system) or bundled
#
# Each count runs twice, /QQ (speciation) and /QQ /L /A4 (toxicity searches), writing the text
# tables (/O1) as a normal run does. Times are shown too; for throughput see scripts/bench_run.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
kind=generated
while getopts "s:" flag; do
  case $flag in
    s) kind=$OPTARG ;;
    *) sed -n '6,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '6,11p' "$0" >&2; exit 2; }
engine=$1
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)
[ -x "$engine" ] || { echo "no engine at $engine (build it first, see README)" >&2; exit 1; }
engine=$(realpath "$engine")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench/samples.sh"

names=(speciation toxicity)
declare -A options=([speciation]="/QQ /O1" [toxicity]="/QQ /O1 /L /A4")
declare -A first=()
declare -A last=()
printf '%10s  %-10s  %9s  %10s  %10s\n' samples run seconds samples/s "peak KiB"
for count in "${counts[@]}"; do
  # The samples file bench.txt in $work and the parameter file `param` that goes with it.
  write_bench_samples "$kind" "$count" "$work"
  for name in "${names[@]}"; do
    rm -f "$work"/bench.sim.txt "$work"/bench.det.txt
    # shellcheck disable=SC2086  # the options are separate words
    read -r seconds peak _ < <(cd "$work" && python3 "$here/bench/measure.py" "$engine" "$param" bench.txt ${options[$name]})
    [ -n "${peak:-}" ] || { echo "the $name run of $count samples failed" >&2; exit 1; }
    python3 -c "import sys; n, s = int(sys.argv[1]), float(sys.argv[3]); print(f'{n:10d}  {sys.argv[2]:<10}  {s:9.3f}  {n / s:10.0f}  {int(sys.argv[4]):10d}')" \
      "$count" "$name" "$seconds" "$peak"
    [ -n "${first[$name]:-}" ] || first[$name]=$peak
    last[$name]=$peak
  done
done
if [ ${#counts[@]} -gt 1 ]; then
  for name in "${names[@]}"; do
    python3 -c "import sys; print(f'{sys.argv[1]}: the peak at {sys.argv[3]} samples is {int(sys.argv[5]) / int(sys.argv[4]):.2f} times the peak at {sys.argv[2]}')" \
      "$name" "${counts[0]}" "${counts[-1]}" "${first[$name]}" "${last[$name]}"
  done
fi
echo "nproc: $(nproc)"
