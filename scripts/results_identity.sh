#!/usr/bin/env bash
# Runs two engine binaries on the same inputs and compares every cell of their result tables
# (.sim.txt, .det.txt) except the "# Iter." column, and their TKX.LOG files byte for byte.
#
# Usage: scripts/results_identity.sh [--trajectories] REFERENCE_ENGINE NEW_ENGINE [samples]
#                                    [extra options...]
#
# Inputs: the bundled examples (plain and /W layouts, speciation and /L; the humic example with
# the organic-matter model), the run fixture of the driver tests, and `samples` generated sea-water samples (default 10000; salinity, pH,
# temperature, DOC and copper varied, see scripts/gen_samples.py) run as speciation, as
# speciation with every 7th sample a toxicity search, and as /L searches with /A4 (all samples,
# also with the front end's /M) and /A1 to /A3 (a tenth of them). Extra options are added to every run. With --trajectories
# the solver's update trace (/G05: every unknown after every Newton step, 15 digits) of 200
# samples run as /L searches must be identical too, which a change of the solver kernel that
# keeps the order of its floating-point operations passes and a change of its path does not.
# Exit status 0 when everything is identical.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
trajectories=0
if [ "${1:-}" = --trajectories ]; then
  trajectories=1
  shift
fi
[ $# -ge 2 ] || { sed -n '2,17p' "$0" >&2; exit 2; }
ref=$(realpath "$1")
new=$(realpath "$2")
samples=${3:-10000}
shift 3 2>/dev/null || shift $#
extra=("$@")
for engine in "$ref" "$new"; do
  [ -x "$engine" ] || { echo "not an executable: $engine" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
param=$repo/model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat
fixture=$repo/engine/driver/testdata
cp "$repo/model/seawater_samples.txt" "$repo/model/seawater_samples.tkx" "$repo/model/seawater_humic_samples.txt" \
   "$fixture/fixture.txt" "$work/"
humic=$repo/model/TKX_humic_M-edulis_seawater.dat
python3 "$here/gen_samples.py" "$samples" "$work/gen.txt"
python3 "$here/gen_samples.py" "$samples" "$work/mixed.txt" --toxic-every 7
tenth=$(( samples / 10 > 0 ? samples / 10 : 1 ))
python3 "$here/gen_samples.py" "$tenth" "$work/small.txt" --seed 41
python3 "$here/gen_samples.py" 200 "$work/traced.txt" --seed 7

failed=0
# case name, parameter file, input file, options...
run_case() {
  local name=$1 parameters=$2 input=$3
  shift 3
  local side
  for side in ref new; do
    mkdir -p "$work/$name/$side"
    cp "$work/$input" "$work/$name/$side/$input"
    local engine=$ref
    [ "$side" = new ] && engine=$new
    (cd "$work/$name/$side" && "$engine" "$parameters" "$input" /QQ "$@" "${extra[@]}" >console.txt 2>&1) || true
  done
  local base=${input%.*} table
  for table in sim det; do
    if ! python3 "$here/compare_tables.py" "$work/$name/ref/$base.$table.txt" "$work/$name/new/$base.$table.txt" \
        | sed "s|$work/$name/new/|$name: |"; then
      failed=1
    fi
  done
  if ! cmp -s "$work/$name/ref/TKX.LOG" "$work/$name/new/TKX.LOG"; then
    echo "$name: TKX.LOG differs"
    failed=1
  fi
}

run_case example "$param" seawater_samples.txt
run_case example-L "$param" seawater_samples.txt /L
run_case example-W "$param" seawater_samples.tkx /W
run_case example-W-L "$param" seawater_samples.tkx /W /L
run_case fixture "$fixture/fixture.dat" fixture.txt
run_case humic "$humic" seawater_humic_samples.txt /M
run_case humic-L "$humic" seawater_humic_samples.txt /L /M
run_case generated "$param" gen.txt
run_case generated-mixed "$param" mixed.txt
run_case generated-L-A4 "$param" gen.txt /L
run_case generated-L-M "$param" gen.txt /L /M
for algorithm in 1 2 3; do
  run_case "generated-L-A$algorithm" "$param" small.txt /L "/A$algorithm"
done

if [ "$trajectories" -eq 1 ]; then
  run_case trajectories "$param" traced.txt /L /G05
  if cmp -s "$work/trajectories/ref/traced.debug" "$work/trajectories/new/traced.debug"; then
    echo "trajectories: the update traces are identical"
  else
    echo "trajectories: the update traces differ"
    failed=1
  fi
fi

if [ "$failed" -eq 0 ]; then
  echo "identical: every table cell except \"# Iter.\" and every TKX.LOG"
fi
exit "$failed"
