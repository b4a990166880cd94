#!/usr/bin/env bash
# Measures two engine builds side by side, one thread: instructions per sample (callgrind) and
# samples/s (the best of three runs, the two engines in the same minute) for speciation, /L /A1
# and /L /A4 searches on the small 8-component system (scripts/bench/small_seawater.dat) and on
# the bundled example's samples, and the cost of an empty run (one observation): instructions and
# the mean wall time of 200 runs, beside that of /bin/true. Prints the machine's core count first.
#
# Usage: scripts/bench_compare.sh REFERENCE_ENGINE NEW_ENGINE [samples]
#
# samples: speciation samples per run (default 2000; the searches take a quarter of them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
[ $# -ge 2 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
ref=$(realpath "$1")
new=$(realpath "$2")
samples=${3:-2000}
searches=$(( samples / 4 > 0 ? samples / 4 : 1 ))
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }
echo "cores: $(nproc)"
instructions() {  # engine kind count options...
  local engine=$1 kind=$2 count=$3
  shift 3
  "$here/bench_instructions.sh" -e "$engine" -s "$kind" "$count" "$@" | sed -n 's/ k instructions per sample//p' | awk '{print $NF}'
}
rate() {
  local engine=$1 kind=$2 count=$3
  shift 3
  "$here/bench_run.sh" -e "$engine" -s "$kind" -r 3 "$count" "$@" | sed -E 's/.*: ([0-9]+) samples\/s.*/\1/'
}
printf '%-10s %-12s %14s %14s %12s %12s %8s\n' system run "ref k instr" "new k instr" "ref samp/s" "new samp/s" speed-up
for kind in small bundled; do
  for run in speciation /A1 /A4; do
    count=$samples
    options=()
    if [ "$run" != speciation ]; then
      count=$searches
      options=(/L "$run")
    fi
    ri=$(instructions "$ref" "$kind" "$count" "${options[@]}")
    ni=$(instructions "$new" "$kind" "$count" "${options[@]}")
    rr=$(rate "$ref" "$kind" "$count" "${options[@]}")
    nr=$(rate "$new" "$kind" "$count" "${options[@]}")
    printf '%-10s %-12s %14s %14s %12s %12s %7.2fx\n' "$kind" "$run" "$ri" "$ni" "$rr" "$nr" \
      "$(python3 -c "import sys; print(float(sys.argv[2]) / float(sys.argv[1]))" "$rr" "$nr")"
  done
done

# The empty run: the bundled parameter file and one of its samples.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
param=$repo/model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat
python3 - "$repo/model/seawater_samples.txt" "$work/one.txt" <<'PY'
import sys
lines = open(sys.argv[1], newline="").read().replace("\r\n", "\n").split("\n")
open(sys.argv[2], "w", newline="").write("\r\n".join(["1", lines[1], lines[2], lines[3]]) + "\r\n")
PY
cd "$work"
# What starting any program costs here, for comparison with the empty runs.
start=$(date +%s.%N)
for ((k = 0; k < 200; ++k)); do /bin/true; done
end=$(date +%s.%N)
python3 -c "import sys; print(f'starting /bin/true: {(float(sys.argv[2]) - float(sys.argv[1])) / 200 * 1000:.2f} ms')" "$start" "$end"
for side in ref new; do
  engine=$ref
  [ "$side" = new ] && engine=$new
  count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$engine" "$param" one.txt /QQ 2>&1 >/dev/null \
          | sed -n 's/.*refs: *//p' | tr -d ,)
  start=$(date +%s.%N)
  for ((k = 0; k < 200; ++k)); do "$engine" "$param" one.txt /QQ >/dev/null; done
  end=$(date +%s.%N)
  python3 -c "import sys; print(f'empty run, {sys.argv[1]}: {int(sys.argv[2]) / 1e6:.2f} M instructions, {(float(sys.argv[4]) - float(sys.argv[3])) / 200 * 1000:.2f} ms')" \
    "$side" "$count" "$start" "$end"
done
