#!/usr/bin/env bash
# Runs two engine binaries on the same inputs and compares their result tables (.sim.txt,
# .det.txt) cell by cell, except the "# Iter." column.
#
# Usage: scripts/results_identity.sh [--identity] [--trajectories] REFERENCE_ENGINE NEW_ENGINE
#                                    [samples] [extra options...]
#
# Accuracy (the default): each input is also run by NEW_ENGINE with the parameter file's
# convergence criterion tightened to 1E-10 and 5000 iterations allowed (the tight solution).
# For every set, the tables of each engine are compared with the tight solution's: the number of
# printed cells that differ from it and their largest relative difference. The new engine passes
# a set when it is at least as close as the reference on both counts. Use it for a change that may
# move cells within the files' criterion (another start, another path of the Newton steps).
#
# --identity: every cell must be identical between the two engines, and the TKX.LOG files byte for
# byte; for a change that must not move any cell. With --trajectories also the solver's update
# trace (/G05: every unknown after every Newton step, 15 digits) of 200 samples run as /L searches
# must be identical, which a change of the solver kernel that keeps the order of its
# floating-point operations passes and a change of its path does not.
#
# Inputs: the bundled examples (plain and /W layouts, speciation and /L; the humic example with
# the organic-matter model), the run fixture of the driver tests, and `samples` generated
# sea-water samples (default 10000; salinity, pH, temperature, DOC and copper varied, see
# scripts/gen_samples.py) run as speciation, as speciation with every 7th sample a toxicity
# search, and as /L searches with /A4 (all samples, also with the front end's /M) and /A1 to /A3
# (a tenth of them). Extra options are added to every run. Exit status 0 when every set passes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
trajectories=0
identity=0
while [ $# -gt 0 ]; do
  case $1 in
    --trajectories) trajectories=1; identity=1; shift ;;
    --identity) identity=1; shift ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { sed -n '2,26p' "$0" >&2; exit 2; }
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

# The tight copies of the parameter files, each beside copies of the files it names.
if [ "$identity" -eq 0 ]; then
  mkdir -p "$work/tight"
  cp "$repo"/model/* "$fixture/fixture.dat" "$work/tight/"
  for file in "$work"/tight/*.dat; do
    python3 - "$file" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, newline="").read()
def tighten(match):
    value = {"convergence criterion": "1E-10", "maximum iterations": "5000"}[match.group(2)]
    return value.ljust(len(match.group(1))) + match.group(2)
text = re.sub(r"^(\S+\s+)(convergence criterion|maximum iterations)", tighten, text, flags=re.M)
open(path, "w", newline="").write(text)
PY
  done
fi

failed=0
summary=()
# The cells of a table that differ from another's and their largest relative difference:
# "COUNT WORST", or "shape" when the tables cannot be compared.
differences() {
  local line
  line=$(python3 "$here/compare_tables.py" "$1" "$2" --show 0 --any-header || true)
  case $line in
    *" differ, largest relative difference "*)
      echo "$(sed -E 's/.* ([0-9]+) differ, largest relative difference ([0-9.e+-]+).*/\1 \2/' <<<"$line")" ;;
    *" 0 differ"*) echo "0 0" ;;
    *) echo "shape" ;;
  esac
}

# case name, parameter file, input file, options...
run_case() {
  local name=$1 parameters=$2 input=$3
  shift 3
  local sides=(ref new) side
  [ "$identity" -eq 0 ] && sides+=(tight)
  for side in "${sides[@]}"; do
    mkdir -p "$work/$name/$side"
    cp "$work/$input" "$work/$name/$side/$input"
    local engine=$ref file=$parameters
    [ "$side" = ref ] || engine=$new
    [ "$side" = tight ] && file=$work/tight/$(basename "$parameters")
    (cd "$work/$name/$side" && "$engine" "$file" "$input" /QQ "$@" "${extra[@]}" >console.txt 2>&1) || true
  done
  local base=${input%.*} table
  if [ "$identity" -eq 1 ]; then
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
    return
  fi
  # Both tables of the set together: cells off the tight solution, and the largest difference.
  local refCount=0 refWorst=0 newCount=0 newWorst=0 cells
  for table in sim det; do
    local tight=$work/$name/tight/$base.$table.txt
    [ -f "$tight" ] || { echo "$name: no tight $table table"; failed=1; continue; }
    cells=$(python3 "$here/compare_tables.py" "$tight" "$tight" --show 0 | sed -E 's/.* ([0-9]+) cells.*/\1/')
    local r n
    r=$(differences "$tight" "$work/$name/ref/$base.$table.txt")
    n=$(differences "$tight" "$work/$name/new/$base.$table.txt")
    if [ "$r" = shape ] || [ "$n" = shape ]; then
      echo "$name $table: the tables differ in shape from the tight solution's (reference: $r, new: $n)"
      failed=1
      continue
    fi
    read -r rc rw <<<"$r"
    read -r nc nw <<<"$n"
    printf '%-22s %s  %6d cells  reference %5d off, largest %.2e   new %5d off, largest %.2e\n' \
      "$name" "$table" "$cells" "$rc" "$rw" "$nc" "$nw"
    refCount=$((refCount + rc))
    newCount=$((newCount + nc))
    refWorst=$(python3 -c "import sys; print(max(float(sys.argv[1]), float(sys.argv[2])))" "$refWorst" "$rw")
    newWorst=$(python3 -c "import sys; print(max(float(sys.argv[1]), float(sys.argv[2])))" "$newWorst" "$nw")
  done
  if [ "$newCount" -le "$refCount" ] && python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)" "$newWorst" "$refWorst"; then
    summary+=("$name: as close or closer ($newCount against $refCount cells off, largest $newWorst against $refWorst)")
  else
    summary+=("$name: FARTHER from the tight solution ($newCount against $refCount cells off, largest $newWorst against $refWorst)")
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

if [ "$identity" -eq 0 ]; then
  printf '%s\n' "${summary[@]}"
  [ "$failed" -eq 0 ] && echo "accurate: on every set the new engine is at least as close to the tight solution"
  exit "$failed"
fi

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
