#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/), seeds their corpora from model/, the
# test fixtures and fuzz/seeds/, and runs every target for the given seconds, several at a time.
# A crash, a hang (more than 10 s for a reader, 60 s for a whole run), a leak or a sanitizer
# report fails the run; the input that caused it is kept in build-fuzz/findings/ and each
# target's log in build-fuzz/logs/.
#
#   fuzz/run.sh [seconds per target, default 60] [targets at a time, default 3]
#   fuzz/run.sh --coverage     line coverage of the corpora gathered so far
#
# The corpora in build-fuzz/corpus/ grow from run to run; delete them to start from the seeds.
# TKX_BUILD_JOBS limits the compile jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."

clang=${TKX_FUZZ_CXX:-clang++-14}
if ! command -v "$clang" >/dev/null 2>&1; then
  echo "fuzz/run.sh: $clang is not installed (scripts/setup.sh installs clang-14)" >&2
  exit 1
fi
clangc=${clang/clang++/clang}
build_jobs=${TKX_BUILD_JOBS:-$(nproc)}

targets=(fuzz_parameter_file fuzz_database_file fuzz_observation_plain fuzz_observation_windows fuzz_script_file
         fuzz_options fuzz_whole_run)

# The largest input per target: whole runs get small files, since each execution solves them.
max_len() {
  case "$1" in
    fuzz_whole_run) echo 16384 ;;
    fuzz_options | fuzz_script_file) echo 1024 ;;
    *) echo 32768 ;;
  esac
}

# The time one input may take before it counts as a hang. A whole run can meet an organic-matter
# model that does not converge, which is 100,000 model passes by design (0.2 s in a Release build,
# about 15 s in this sanitizer build); the readers get 10 s.
hang_seconds() {
  case "$1" in
    fuzz_whole_run) echo 60 ;;
    *) echo 10 ;;
  esac
}

seed_corpora() {
  local corpus=build-fuzz/corpus
  mkdir -p "$corpus"/{fuzz_parameter_file,fuzz_database_file,fuzz_observation_plain,fuzz_observation_windows}
  mkdir -p "$corpus"/{fuzz_script_file,fuzz_options,fuzz_whole_run}
  cp model/*.dat engine/driver/testdata/fixture.dat fuzz/seeds/parameter_file/* "$corpus/fuzz_parameter_file/"
  cp engine/driver/testdata/fixture.dat model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat \
     model/TKX_humic_M-edulis_seawater.dat fuzz/seeds/whole_run/* "$corpus/fuzz_whole_run/"
  cp model/*.dbs "$corpus/fuzz_database_file/"
  cp fuzz/seeds/script_file/* "$corpus/fuzz_script_file/"
  cp fuzz/seeds/options/* "$corpus/fuzz_options/"
  # The observation targets take a first byte of option bits (1 LA50, 2 parameter file,
  # 4 aluminium columns), then the file.
  local file flags
  for file in model/seawater_samples.txt engine/driver/testdata/fixture.txt model/seawater_samples.tkx; do
    for flags in 0 1 4; do
      local target=fuzz_observation_plain
      [[ $file == *.tkx ]] && target=fuzz_observation_windows
      { printf "\\x0$flags"; cat "$file"; } > "$corpus/$target/seed_${flags}_$(basename "$file")"
    done
  done
}

# The engine's files a target is about.
own_files() {
  case "$1" in
    fuzz_parameter_file) echo 'chemsys/(ParameterFile|FieldCursor|PhaseAssignment)' ;;
    fuzz_database_file) echo 'chemsys/(DatabaseFile|FieldCursor)' ;;
    fuzz_observation_*) echo 'input/ObservationFile' ;;
    fuzz_script_file | fuzz_options) echo 'driver/Options' ;;
    *) echo 'driver/Run|solver/Veska|toxicity/ToxicitySearch' ;;
  esac
}

if [[ ${1:-} == --coverage ]]; then
  # The corpora replayed through a build instrumented for source coverage.
  CC=$clangc CXX=$clang cmake -S . -B build-fuzz-coverage -DCMAKE_BUILD_TYPE=Debug -DTKX_FUZZ=ON \
    -DTKX_FUZZ_COVERAGE=ON -DTKX_BUILD_TESTS=OFF -DTKX_BUILD_FRONTEND=OFF >/dev/null
  cmake --build build-fuzz-coverage -j"$build_jobs" --target "${targets[@]}" >/dev/null
  rm -rf build-fuzz-coverage/profiles && mkdir -p build-fuzz-coverage/profiles
  objects=()
  for target in "${targets[@]}"; do
    LLVM_PROFILE_FILE="build-fuzz-coverage/profiles/$target.profraw" \
      "build-fuzz-coverage/fuzz/$target" -runs=0 -max_len="$(max_len "$target")" \
      "build-fuzz/corpus/$target" >/dev/null 2>&1
    llvm-profdata-14 merge -sparse "build-fuzz-coverage/profiles/$target.profraw" \
      -o "build-fuzz-coverage/profiles/$target.profdata"
    # The line coverage (the tenth column) of the files the target reads with, and of all the
    # engine's files it links.
    echo "== $target: lines covered"
    llvm-cov-14 report "build-fuzz-coverage/fuzz/$target" \
      -instr-profile="build-fuzz-coverage/profiles/$target.profdata" \
      -ignore-filename-regex='(fuzz/|/usr/)' |
      awk -v files="$(own_files "$target")" '$1 ~ files || $1 == "TOTAL" { printf "  %-36s %s\n", $1, $10 }'
  done
  exit 0
fi

seconds=${1:-60}
jobs=${2:-3}
CC=$clangc CXX=$clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTKX_FUZZ=ON -DTKX_BUILD_TESTS=OFF \
  -DTKX_BUILD_FRONTEND=OFF -DTKX_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$build_jobs" --target "${targets[@]}"
seed_corpora
mkdir -p build-fuzz/findings build-fuzz/logs

# Freed memory is held back from reuse, so that a use after it is found, up to 16 MB: the default
# 256 MB makes every execution touch fresh pages, which halves the speed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}

# One target; its exit status (0 when the time ran out without a finding) goes to its .status.
run_target() {
  local target=$1 status=0
  "build-fuzz/fuzz/$target" "build-fuzz/corpus/$target" -max_total_time="$seconds" -timeout="$(hang_seconds "$target")" \
    -rss_limit_mb=2048 -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" >"build-fuzz/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/logs/$target.status"
}

running=0
for target in "${targets[@]}"; do
  rm -f "build-fuzz/logs/$target.status"
  run_target "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
for target in "${targets[@]}"; do
  log=build-fuzz/logs/$target.log
  status=FAILED
  [[ $(cat "build-fuzz/logs/$target.status" 2>/dev/null) == 0 ]] && status=ok
  [[ $status == FAILED ]] && failed=1
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "$target: $status, ${execs:-?} executions, ${rate:-?}/s, $cov"
  if [[ $status == FAILED ]]; then
    grep -E 'ERROR|SUMMARY|Test unit written|runtime error|Timeout|leak' "$log" | head -20 >&2 || true
  fi
done
exit $failed
