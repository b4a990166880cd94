#!/usr/bin/env bash
# Test that the engine's results do not depend on the processor: glibc picks the variants of
# some of its functions (the FMA and AVX2 forms of libm's exp, log, pow) by the processor it
# runs on, and a result computed through one of them can differ in its last bits from the SSE2
# form another x86-64 machine takes. Each run is repeated with the tunable that hides those
# processor features from glibc, and the text tables, the CSV tables (/O2, 15 digits), the
# criteria sheet and the console's benchmark lines must be byte for byte the same. On a processor
# without them both runs take the same variants and the test passes trivially.
#
# Usage: scripts/test_processor_identity.sh <engine> [samples]   (default 300 samples a set)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
engine=$(realpath "$1")
samples=${2:-300}
hidden=(
  "glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX"
  "glibc.cpu.hwcaps=-AVX512F,-AVX512DQ,-AVX512VL,-AVX512BW"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench/samples.sh"

failures=0
clear_results() {
  find "$1" -maxdepth 1 -type f \( -name '*.sim.*' -o -name '*.det.*' -o -name '*.wqc.*' -o -name TKX.LOG \) \
    "${@:2}"
}
# run_both <name> <folder> <observation file> <parameter file> <options...>: runs the engine on
# the machine's own features and with each set hidden, and compares every file the run writes.
run_both() {
  local name=$1 folder=$2 obs=$3 par=$4
  shift 4
  clear_results "$folder" -delete
  (cd "$folder" && "$engine" "$par" "$obs" /QQ "$@" >console.txt 2>&1) || {
    echo "FAILED: $name: the engine failed"; cat "$folder/console.txt"; failures=$((failures + 1)); return; }
  local ref=$folder/ref
  mkdir -p "$ref"
  # The console's lines without the run's seconds.
  grep -v -i 'second' "$folder/console.txt" > "$ref/console.txt" || true
  clear_results "$folder" -exec mv {} "$ref/" \;
  local tunable
  for tunable in "${hidden[@]}"; do
    clear_results "$folder" -delete
    (cd "$folder" && GLIBC_TUNABLES=$tunable "$engine" "$par" "$obs" /QQ "$@" >console.txt 2>&1) || {
      echo "FAILED: $name with $tunable: the engine failed"; failures=$((failures + 1)); continue; }
    grep -v -i 'second' "$folder/console.txt" > "$folder/console.hidden" || true
    local file differs=0
    for file in "$ref"/*; do
      local other=$folder/$(basename "$file")
      [ "$(basename "$file")" = console.txt ] && other=$folder/console.hidden
      if ! cmp -s "$file" "$other"; then
        echo "FAILED: $name with $tunable: $(basename "$file") differs"
        diff <(tr -d '\r' < "$file") <(tr -d '\r' < "$other") | head -4 || true
        differs=1
      fi
    done
    if [ $differs = 0 ]; then echo "ok: $name with $tunable"; else failures=$((failures + 1)); fi
  done
  rm -rf "$ref"
}

for kind in generated small bundled; do
  dir=$work/$kind
  mkdir -p "$dir"
  write_bench_samples "$kind" "$samples" "$dir"
  for options in "" "/L /A4" "/L /A1"; do
    # shellcheck disable=SC2086
    run_both "$kind $options text" "$dir" bench.txt "$param" $options
    # shellcheck disable=SC2086
    run_both "$kind $options /O2" "$dir" bench.txt "$param" $options /O2
  done
done

# The humic example, through the organic-matter model.
mkdir -p "$work/humic"
cp "$repo/model/seawater_humic_samples.txt" "$work/humic/"
for options in "/M" "/L /M"; do
  # shellcheck disable=SC2086
  run_both "humic $options /O2" "$work/humic" seawater_humic_samples.txt "$repo/model/TKX_humic_M-edulis_seawater.dat" \
    $options /O2
done

# The criteria example: its sheet, its tables and the benchmarks on the console.
mkdir -p "$work/criteria"
cp "$repo/model/criteria_samples.tkx" "$work/criteria/"
run_both "criteria /K1" "$work/criteria" criteria_samples.tkx "$repo/model/Cu_Saltwater_ORQ_WQC_2016-06-29.dat" \
  /W /K1 /ZD365 /M
run_both "criteria /K2" "$work/criteria" criteria_samples.tkx "$repo/model/Cu_Saltwater_ORQ_WQC_2016-06-29.dat" \
  /W /K2 /ZD365 /M

if [ $failures -gt 0 ]; then
  echo "$failures run(s) gave other bytes with processor features hidden"
  exit 1
fi
echo "every run gave the same bytes with processor features hidden"
