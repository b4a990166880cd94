#!/usr/bin/env bash
# Test of scripts/run_parts.sh: split, run in parts through GNU parallel and merge must give the
# text tables (header and rows) and the TKX.LOG of one run over the whole file, in both layouts,
# with parts of unequal size; a part whose run fails makes the whole fail with that part's
# message; what one run refuses is refused with its message and nothing merged; no input is
# written over; a work folder the script did not make is refused, and no file it did not write
# is removed. Usage: scripts/test_run_parts.sh <engine>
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

fail() {
  echo "FAILED: $1"
  failures=$((failures + 1))
}

# A line with too few fields in the second part: refused before any part runs, as one run
# refuses it.
python3 - <<'PY'
lines = open("plain.txt", newline="").read().split("\r\n")
lines[3 + 120] = "Broken 10 10"
open("broken.txt", "w", newline="").write("\r\n".join(lines))
PY
if output=$("$here/run_parts.sh" -e "$engine" -p 2 "$param" broken.txt /QQ 2>&1); then
  fail "a broken line did not fail the run"
elif [[ $output == *"Too few data fields in input file ( 3)."*"in broken.txt, line 124"* && $output != *part-0002* ]]; then
  echo "ok: a broken line is refused with the message of one run"
else
  fail "unexpected message for a broken line:"
  echo "$output"
fi
[ ! -e broken.sim.txt ] || fail "a refused run left merged tables"

# A part whose run fails (here an engine that fails in the second part's folder) makes the whole
# fail with that part's message, and nothing is merged.
cat > failing-engine <<SH
#!/usr/bin/env bash
if [[ \$PWD == */part-0002 ]]; then echo "the second part fails"; exit 3; fi
exec "$engine" "\$@"
SH
chmod +x failing-engine
if output=$("$here/run_parts.sh" -e failing-engine -p 2 "$param" plain.txt /QQ 2>&1); then
  fail "a failed part did not fail the run"
elif [[ $output == *"part-0002 ended with status 3"*"the second part fails"* ]]; then
  echo "ok: a failed part fails the run with its message"
else
  fail "unexpected message for a failed part:"
  echo "$output"
fi
[ ! -e plain.sim.txt ] || fail "a failed part left merged tables"
[ -f plain.txt.parts/.run_parts ] || fail "the parts of a failed run are not kept"
"$here/run_parts.sh" -e "$engine" -p 2 "$param" plain.txt /QQ >/dev/null || fail "the kept parts of a failed run block the next run"
[ ! -e plain.txt.parts ] || fail "the work folder was not removed"
rm -f plain.sim.txt plain.det.txt TKX.LOG

# Runs run_parts.sh and expects it to fail with a message holding the given text.
expect_refusal() {
  local what=$1 text=$2
  shift 2
  if output=$("$here/run_parts.sh" -e "$engine" -p 2 "$@" 2>&1); then
    fail "$what: the run did not fail"
  elif [[ $output == *"$text"* ]]; then
    echo "ok: $what"
  else
    fail "$what: unexpected message:"
    echo "$output"
  fi
}

# What one run refuses, the parts refuse with the same message and nothing is merged.
for count in 2.5 0x14; do
  python3 - "$count" <<'PY'
import sys
lines = open("plain.txt", newline="").read().split("\r\n")
lines[0] = sys.argv[1]
open("counted.txt", "w", newline="").write("\r\n".join(lines))
PY
  set +e
  alone=$("$engine" "$param" counted.txt /QQ 2>&1)
  alone_status=$?
  set -e
  rm -f counted.sim.txt counted.det.txt TKX.LOG elapsed
  if [ "$alone_status" -eq 0 ]; then
    echo "skipped: one run accepts the count line $count"
    continue
  fi
  message=$(printf '%s\n' "$alone" | grep -m1 'Number of observations')
  expect_refusal "the count line $count is refused as one run refuses it" "$message" "$param" counted.txt /QQ
  [ ! -e counted.sim.txt ] || fail "a refused count line left merged tables"
  [ ! -e counted.txt.parts ] || fail "a refused count line left a work folder"
done

# A parameter file named as an output is refused before anything is written, as one run does.
cp "$param" TKX.LOG
expect_refusal "a parameter file named TKX.LOG is refused" \
  "The output file TKX.LOG is the parameter file TKX.LOG; the run stops before it writes anything." TKX.LOG plain.txt /QQ
cmp -s TKX.LOG "$param" || fail "the parameter file TKX.LOG was written over"
rm -f TKX.LOG
cp "$param" plain.sim.txt
expect_refusal "a parameter file named as the merged table is refused" \
  "The output file plain.sim.txt is the parameter file plain.sim.txt; the run stops before it writes anything." \
  plain.sim.txt plain.txt /QQ
cmp -s plain.sim.txt "$param" || fail "the parameter file plain.sim.txt was written over"
rm -f plain.sim.txt TKX.LOG

# A work folder the script did not make is refused and left as it is, given or the default.
mkdir mine
echo "keep me" > mine/notes.txt
expect_refusal "a work folder it did not make is refused" "was not made by run_parts.sh" -w mine "$param" plain.txt /QQ
[ "$(cat mine/notes.txt 2>/dev/null)" = "keep me" ] || fail "a file in a given work folder was removed"
mkdir plain.txt.parts
echo "keep me" > plain.txt.parts/notes.txt
expect_refusal "a default work folder it did not make is refused" "was not made by run_parts.sh" "$param" plain.txt /QQ
[ "$(cat plain.txt.parts/notes.txt 2>/dev/null)" = "keep me" ] || fail "a file in the default work folder was removed"
rm -rf plain.txt.parts

# A work folder it made (kept with -k) is used again; a file put there since stays, and so does
# the folder that holds it.
"$here/run_parts.sh" -e "$engine" -p 2 -k -w made "$param" plain.txt /QQ >/dev/null
[ -f made/.run_parts ] && [ -d made/part-0001 ] || fail "-k did not keep the work folder"
echo "keep me" > made/notes.txt
echo "keep me" > made/part-0001/notes.txt
if "$here/run_parts.sh" -e "$engine" -p 3 -w made "$param" plain.txt /QQ >/dev/null; then
  [ "$(cat made/notes.txt 2>/dev/null)" = "keep me" ] && [ "$(cat made/part-0001/notes.txt 2>/dev/null)" = "keep me" ] ||
    fail "a file put into the work folder was removed"
  [ "$(ls -A made | sort | tr '\n' ' ')" = ".run_parts notes.txt part-0001 " ] ||
    fail "the work folder holds more than the files put there: $(ls -A made | tr '\n' ' ')"
  [ "$(ls -A made/part-0001)" = "notes.txt" ] || fail "a part folder holds files of the run: $(ls -A made/part-0001 | tr '\n' ' ')"
  echo "ok: a work folder it made is used again and files put there stay"
else
  fail "a work folder it made was not used again"
fi
rm -rf made plain.sim.txt plain.det.txt TKX.LOG

exit "$failures"
