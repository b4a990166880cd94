#!/usr/bin/env bash
# Throughput of parallel runs: the same generated samples without /J and with /J1, /J2, ...,
# for speciation and for toxicity searches (/L /A4), with each run's samples/s and speed-up over
# /J1; then checks that every /Jn wrote the tables of /J1, and shows where the run without /J
# differs from /J1 (only at block starts, where each block starts from the run's initial state).
#
# Usage: scripts/bench_jobs.sh [-s samples-kind] [-b block] [-r rounds] ENGINE [count] [jobs...]
#
#   ENGINE    the engine to run, e.g. build/engine/driver/tkx_239
#   count     samples (default 100000)
#   jobs      the n of the /Jn runs (default 1 2 4 8; /J1 always runs, the speed-ups are over it)
#   -s        the samples of scripts/bench/samples.sh: generated (default), small or bundled
#   -b        observations per block of a parallel run (default 256), for the block-start check
#   -r        rounds (default 5): every run is timed once a round, the rounds alternate the order
#             of the runs, and each run's best time counts
#
# The machine's other work shows in the times, the more so the more cores a run takes: the best of
# several rounds is the time of a round in which the cores were most free. The core count (nproc)
# and the load average are printed with them, and each run's processor time (all threads, user
# and system, of its best round): n threads that take more of it than one for the same samples
# ran slower each (virtual cores that share a physical one, a lower clock with more cores busy).
# The exit status is 1 when a /Jn run wrote other tables than /J1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
kind=generated
block=256
rounds=5
while getopts "s:b:r:" flag; do
  case $flag in
    s) kind=$OPTARG ;;
    b) block=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) sed -n '7,20p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "not a count of rounds: $rounds" >&2; exit 2; }
[ $# -ge 1 ] || { sed -n '7,20p' "$0" >&2; exit 2; }
engine=$1
samples=${2:-100000}
shift $(($# >= 2 ? 2 : 1))
jobs=(1)
for n in "${@:-2 4 8}"; do
  for word in $n; do
    [[ $word =~ ^[0-9]+$ ]] || { echo "not a worker count: $word" >&2; exit 2; }
    [ "$word" = 1 ] || jobs+=("$word")
  done
done
[ -x "$engine" ] || { echo "no engine at $engine (build it first, see README)" >&2; exit 1; }
engine=$(realpath "$engine")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The samples file bench.txt in $work and the parameter file `param` that goes with it.
source "$here/bench/samples.sh"
write_bench_samples "$kind" "$samples" "$work"

# The tables' rows without the four header lines, which name the run's options.
rows() { tail -n +5 "$1"; }

echo "nproc: $(nproc); $samples samples ($kind); blocks of $block; best of $rounds rounds"
status=0
for mode in speciation toxicity; do
  options=(/QQ /O1)
  [ $mode = toxicity ] && options+=(/L /A4)
  echo
  echo "$mode (${options[*]})"
  runs=(none)
  for n in "${jobs[@]}"; do runs+=("J$n"); done
  declare -A seconds=() cpu=()
  for run in "${runs[@]}"; do
    mkdir -p "$work/$mode/$run"
    ln -s "$work/bench.txt" "$work/$mode/$run/bench.txt"
  done
  order=("${runs[@]}")
  for ((round = 1; round <= rounds; ++round)); do
    for run in "${order[@]}"; do
      jobOption=()
      [ "$run" = none ] || jobOption=("/$run")
      # A run that truncates the last round's files would wait for ext4 to write them out.
      rm -f "$work/$mode/$run"/bench.*.txt
      read -r spent _ used < <(cd "$work/$mode/$run" && python3 "$here/bench/measure.py" "$engine" "$param" bench.txt "${options[@]}" "${jobOption[@]}")
      [ -n "${spent:-}" ] || { echo "the $mode run $run failed" >&2; exit 1; }
      if [ -z "${seconds[$run]:-}" ] || python3 -c "import sys; sys.exit(float(sys.argv[1]) >= float(sys.argv[2]))" "$spent" "${seconds[$run]}"; then
        seconds[$run]=$spent
        cpu[$run]=$used
      fi
    done
    # The next round in the other order, so that no run always follows the same one.
    reversed=()
    for ((k = ${#order[@]} - 1; k >= 0; --k)); do reversed+=("${order[k]}"); done
    order=("${reversed[@]}")
  done
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-6s  %9s  %9s  %10s  %8s\n' run seconds "CPU s" samples/s speed-up
  for run in "${runs[@]}"; do
    label=/$run
    [ "$run" = none ] && label="no /J"
    python3 -c "import sys; n, s, c, one = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]); print(f'{sys.argv[1]:<6}  {s:9.3f}  {c:9.3f}  {n / s:10.0f}  {one / s:7.2f}x')" \
      "$label" "$samples" "${seconds[$run]}" "${cpu[$run]}" "${seconds[J1]}"
  done
  for n in "${jobs[@]}"; do
    [ "$n" = 1 ] && continue
    python3 -c "import sys; n, c, one = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]); print(f'/J{n}: {c / one:.2f}x the processor time of /J1 for the same samples')" \
      "$n" "${cpu[J$n]}" "${cpu[J1]}"
  done
  # Every /Jn against /J1, byte for byte below the header.
  same=1
  for run in "${runs[@]}"; do
    case $run in none|J1) continue ;; esac
    for table in sim det; do
      if ! cmp -s <(rows "$work/$mode/J1/bench.$table.txt") <(rows "$work/$mode/$run/bench.$table.txt"); then
        echo "DIFFERENT: the .$table.txt of /$run is not that of /J1"
        same=0
        status=1
      fi
    done
  done
  [ $same = 0 ] || echo "/J1 and every /Jn wrote the same .sim.txt and .det.txt"
  # Where the run without /J differs from /J1: rows of the main table (after the titles and units).
  python3 - "$work/$mode/none/bench.sim.txt" "$work/$mode/J1/bench.sim.txt" "$block" <<'PY'
import sys
none_path, one_path, block = sys.argv[1], sys.argv[2], int(sys.argv[3])
def data_rows(path):
    with open(path, newline="") as f:
        return f.read().split("\r\n")[6:]
a, b = data_rows(none_path), data_rows(one_path)
if len(a) != len(b):
    print(f"no /J against /J1: {len(a)} rows against {len(b)}")
    sys.exit(0)
differ = [k + 1 for k, (x, y) in enumerate(zip(a, b)) if x != y]
elsewhere = [k for k in differ if (k - 1) % block != 0]
if not differ:
    print("no /J against /J1: the same rows")
elif not elsewhere:
    print(f"no /J against /J1: {len(differ)} rows differ, all at block starts")
else:
    shown = ", ".join(str(k) for k in elsewhere[:10])
    print(f"no /J against /J1: {len(differ)} rows differ, {len(elsewhere)} of them not at a block start "
          f"(observations {shown}{', ...' if len(elsewhere) > 10 else ''})")
PY
  unset seconds cpu
done
exit $status
