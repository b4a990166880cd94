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
#   -w workdir    where the parts and their runs go (default: <observation file>.parts)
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
    *) sed -n '5,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '5,17p' "$0" >&2; exit 2; }
param=$1
input=$2
shift 2
options=("$@")

command -v parallel >/dev/null || { echo "GNU parallel is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
[ -x "$engine" ] || { echo "no engine at $engine (build it first, or give -e)" >&2; exit 1; }
[ -f "$param" ] || { echo "no parameter file $param" >&2; exit 1; }
[ -f "$input" ] || { echo "no observation file $input" >&2; exit 1; }
windows=()
for option in "${options[@]}"; do
  upper=${option^^}
  case $upper in
    */O3*) echo "spreadsheet tables (/O3) cannot be merged; use /O2 (CSV) or /O1" >&2; exit 1 ;;
    */K1*|*/K2*|*/K3*) echo "criteria runs (/K1../K3) need every sample at once; run them whole" >&2; exit 1 ;;
    */B1*|*/B2*|*/B3*) echo "the LA50 listing (/B1../B3) is numbered per part; run it whole" >&2; exit 1 ;;
  esac
  [[ $upper == */W* ]] && windows=(--windows)
done
jobs=${jobs:-$(nproc)}
parts=${parts:-$jobs}
workdir=${workdir:-$input.parts}
engine=$(realpath "$engine")
param_path=$(realpath "$param")

rm -rf "$workdir"
python3 "$here/obs_parts.py" split "$input" "$workdir" --parts "$parts" "${windows[@]}"
name=$(basename "$input")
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
[ "$keep" -eq 1 ] || rm -rf "$workdir"
