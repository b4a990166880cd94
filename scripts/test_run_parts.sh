#!/usr/bin/env bash
# Test of scripts/run_parts.sh: split, run in parts through GNU parallel and merge must give the
# text tables (header and rows) and the TKX.LOG of one run over the whole file, in both layouts,
# with parts of unequal size; a part whose run fails makes the whole fail with that part's
# message. Usage: scripts/test_run_parts.sh <engine>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
engine=$(realpath "$1")
param=$here/../model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The bundled samples cycled (a toxicity search among them), in the plain and the /W layout.
python3 - "$here/../model" <<'PY'
import sys
model = sys.argv[1]
lines = open(model + "/seawater_samples.txt", newline="").read().split("\r\n")
data = [l for l in lines[3:] if l.strip()]
out = ["200", lines[1], lines[2]] + ["S%04d" % i + data[i % len(data)][len(data[i % len(data)].split()[0]):]
                                    for i in range(200)]
open("plain.txt", "w", newline="").write("\r\n".join(out) + "\r\n")
lines = open(model + "/seawater_samples.tkx", newline="").read().split("\r\n")
count = int(float(lines[19]))
data, trailer = lines[23:23 + count], lines[23 + count:]
out = lines[:19] + ["50"] + lines[20:23] + [data[i % len(data)] for i in range(50)] + trailer
open("front.tkx", "w", newline="").write("\r\n".join(out))
PY

failures=0
check_same() {
  local what=$1 merged=$2 whole=$3
  if cmp -s "$merged" "$whole"; then
    echo "ok: $what"
  else
    echo "FAILED: $what differs from one run:"
    diff "$merged" "$whole" | head -5 || true
    failures=$((failures + 1))
  fi
}

run_case() {
  local input=$1 parts=$2
  shift 2
  local stem=${input%.*}
  mkdir -p whole
  cp "$input" whole/
  (cd whole && "$engine" "$param" "$input" "$@" >/dev/null)
  "$here/run_parts.sh" -e "$engine" -p "$parts" -j 3 "$param" "$input" "$@" >/dev/null
  for table in sim det; do
    check_same "$input in $parts parts, .$table.txt" "$stem.$table.txt" "whole/$stem.$table.txt"
  done
  check_same "$input in $parts parts, TKX.LOG" TKX.LOG whole/TKX.LOG
  rm -rf whole "$stem".sim.txt "$stem".det.txt TKX.LOG
}

run_case plain.txt 3 /QQ
run_case front.tkx 4 /W /QQ

# A line with too few fields in the second part: the run fails and says which part and why.
python3 - <<'PY'
lines = open("plain.txt", newline="").read().split("\r\n")
lines[3 + 120] = "Broken 10 10"
open("broken.txt", "w", newline="").write("\r\n".join(lines))
PY
if output=$("$here/run_parts.sh" -e "$engine" -p 2 "$param" broken.txt /QQ 2>&1); then
  echo "FAILED: a broken part did not fail the run"
  failures=$((failures + 1))
elif [[ $output == *"part-0002 ended with status 1"* && $output == *"Too few data fields in input file ( 3)."* ]]; then
  echo "ok: a broken part fails the run with its message"
else
  echo "FAILED: unexpected message for a broken part:"
  echo "$output"
  failures=$((failures + 1))
fi
[ ! -e broken.sim.txt ] || { echo "FAILED: a failed run left merged tables"; failures=$((failures + 1)); }

exit "$failures"
