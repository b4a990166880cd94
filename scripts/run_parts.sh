#!/usr/bin/env bash
# Runs the engine on an observation file in parts through GNU parallel and merges the parts'
# result tables into the tables one run over the whole file writes (next to the file, one
# header, rows in observation order).
#
# Usage: scripts/run_parts.sh [-p parts] [-j jobs] [-S sshlogins] [-e engine] [-w workdir] [-k]
#                             <parameter file> <observation file> [engine options...]
#
#   -p parts      number of parts (default: the number of jobs)
#   -j jobs       parts run at the same time (default: the local cores)
#   -S sshlogins  run on these hosts (GNU parallel's --sshlogin, e.g. ":,4/node1,4/node2"); the
#                 hosts must see the engine, the parameter file and the work folder at the same
#                 paths (a shared file system)
#   -e engine     the engine (default: build/engine/driver/tkx_239 of this tree)
#   -w workdir    where the parts and their runs go (default: <observation file>.parts); a
#                 folder that exists must be one this script made (it holds .run_parts)
#   -k            keep the work folder
#
# Each part runs in a folder of its own, so TKX.LOG, "elapsed" and the result tables of the
# parts do not meet; part 1's TKX.LOG goes to the current folder. Text and CSV tables are
# merged (/O1, /O2); spreadsheet tables (/O3), criteria runs (/K1..3, whose benchmarks need every
# sample at once) and the LA50 listing (/B1..3, numbered per part) are refused. A part starts
# without the state one run carries from sample to sample (the previous sample's species, the
# previous search result, a solid that dissolved and is not tested again): its first rows can
# differ in the last bits, a search can end elsewhere within its criterion, and a solid can form
# in a part where, in one run, it had dissolved before.
# Before anything is split, the engine reads the whole file once with the same options (/I /O4:
# every line read and checked, nothing computed, no table written), so that the parts refuse what
# one run refuses, with its messages; the merge refuses to write a table or TKX.LOG over an input.
# The script removes only the files it (and the parts' runs) wrote, and a work folder only when
# nothing else is left in it.
# For a Slurm cluster see scripts/run_parts.slurm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
parts=""
jobs=""
sshlogins=""
engine="$here/../build/engine/driver/tkx_239"
workdir=""
keep=0
while getopts "p:j:S:e:w:k" flag; do
  case $flag in
    p) parts=$OPTARG ;;
    j) jobs=$OPTARG ;;
    S) sshlogins=$OPTARG ;;
    e) engine=$OPTARG ;;
    w) workdir=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '5,18p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '5,18p' "$0" >&2; exit 2; }
param=$1
input=$2
shift 2
options=("$@")

command -v parallel >/dev/null || { echo "GNU parallel is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
[ -x "$engine" ] || { echo "no engine at $engine (build it first, or give -e)" >&2; exit 1; }
[ -f "$param" ] || { echo "no parameter file $param" >&2; exit 1; }
[ -f "$input" ] || { echo "no observation file $input" >&2; exit 1; }
windows=()
csv=()
for option in "${options[@]}"; do
  upper=${option^^}
  case $upper in
    */O3*) echo "spreadsheet tables (/O3) cannot be merged; use /O2 (CSV) or /O1" >&2; exit 1 ;;
    */K1*|*/K2*|*/K3*) echo "criteria runs (/K1../K3) need every sample at once; run them whole" >&2; exit 1 ;;
    */B1*|*/B2*|*/B3*) echo "the LA50 listing (/B1../B3) is numbered per part; run it whole" >&2; exit 1 ;;
  esac
  [[ $upper == */W* ]] && windows=(--windows)
  [[ $upper == */O2* ]] && csv=(--csv)
done
jobs=${jobs:-$(nproc)}
parts=${parts:-$jobs}
workdir=${workdir:-$input.parts}
engine=$(realpath "$engine")
param_path=$(realpath "$param")

name=$(basename "$input")
marker=.run_parts
# Removes what this script and the parts' runs wrote into the work folder (the names of the run
# that made it are in its marker), then the folders left empty.
clean_workdir() {
  local dir=$1 made folder file
  made=$(head -n 1 "$dir/$marker")
  local stem=${made%.*}
  for folder in "$dir"/part-[0-9][0-9][0-9][0-9]; do
    [ -d "$folder" ] || continue
    for file in "$made" console.txt status.txt TKX.LOG elapsed "$stem".sim.txt "$stem".det.txt \
                "$stem".sim.csv "$stem".det.csv "$stem".debug; do
      rm -f -- "$folder/$file"
    done
    rmdir -- "$folder" 2>/dev/null || true
  done
  rm -f -- "$dir/commands.txt"
  if [ -z "$(find "$dir" -mindepth 1 -maxdepth 1 ! -name "$marker" -print -quit)" ]; then
    rm -f -- "$dir/$marker"
    rmdir -- "$dir"
  fi
}
if [ -e "$workdir" ] || [ -L "$workdir" ]; then
  if [ ! -d "$workdir" ] || [ -L "$workdir" ] || [ ! -f "$workdir/$marker" ]; then
    echo "the work folder $workdir exists and was not made by run_parts.sh; remove it or give another (-w)" >&2
    exit 1
  fi
  clean_workdir "$workdir"
fi

# One run over the whole file that reads and checks every line and computes nothing: what it
# refuses (options, the parameter file, the count line, a data line, an output that is an input)
# the parts would refuse, so it is said once, as one run says it.
said=$(mktemp)
set +e
"$engine" "$param" "$input" "${options[@]}" /I /O4 2>&1 | grep -v -e '^Obs [0-9]* of [0-9]*$' -e '^Seconds elapsed: ' > "$said"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  cat "$said" >&2
  rm -f -- "$said"
  exit "$status"
fi
rm -f -- "$said"
python3 "$here/obs_parts.py" check "$input" "$param" "${windows[@]}" "${csv[@]}"

mkdir -p "$workdir"
printf '%s\n' "$name" > "$workdir/$marker"
python3 "$here/obs_parts.py" split "$input" "$workdir" --parts "$parts" "${windows[@]}"
# One command per part: run the engine in the part's folder and keep its console and status.
commands="$workdir/commands.txt"
for folder in "$(realpath "$workdir")"/part-*; do
  line="cd $(printf %q "$folder") && $(printf %q "$engine") $(printf %q "$param_path") $(printf %q "$name")"
  for option in "${options[@]}"; do line+=" $(printf %q "$option")"; done
  echo "$line > console.txt 2>&1; echo \$? > status.txt"
done > "$commands"
remote=()
[ -n "$sshlogins" ] && remote=(--sshlogin "$sshlogins")
parallel --will-cite -j "$jobs" "${remote[@]}" < "$commands"

failed=0
for folder in "$workdir"/part-*; do
  status=$(cat "$folder/status.txt" 2>/dev/null || echo "none")
  if [ "$status" != 0 ]; then
    echo "$(basename "$folder") ended with status $status:" >&2
    sed 's/^/  /' "$folder/console.txt" >&2 || true
    failed=1
  fi
done
[ "$failed" -eq 0 ] || { echo "the parts are kept in $workdir" >&2; exit 1; }
python3 "$here/obs_parts.py" merge "$input" "$param" "$workdir" "${windows[@]}"
[ "$keep" -eq 1 ] || clean_workdir "$workdir"
