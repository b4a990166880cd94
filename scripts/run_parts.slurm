#!/usr/bin/env bash
# Example Slurm batch script: one array task per part of an observation file, then a job that
# merges the parts' tables once every task has succeeded. Adapt the #SBATCH lines to the cluster.
#
#   PARAM=$PWD/model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat INPUT=samples.txt PARTS=64
#   build/engine/driver/tkx_239 "$PARAM" "$INPUT" /QQ /I /O4 || exit 1
#   scripts/obs_parts.py split "$INPUT" "$INPUT.parts" --parts "$PARTS"
#   job=$(sbatch --parsable --array=1-"$PARTS" \
#         --export=ALL,PARAM="$PARAM",INPUT="$INPUT",OPTIONS="/QQ" scripts/run_parts.slurm)
#   sbatch --dependency=afterok:"$job" \
#          --wrap "scripts/obs_parts.py merge '$INPUT' '$PARAM' '$INPUT.parts'"
#
# The first command reads and checks every line of the whole file with the options of the run
# (/I /O4: nothing computed, no table written; add the run's own options such as /W), so that a
# line the reader refuses stops the job before any part is queued, with the engine's message
# naming the line.
# The parts, the engine and the parameter file must be on a file system every node sees. Give
# OPTIONS the engine options of the run (/W for the front end's layout, which the split and the
# merge then need as --windows too). The options run_parts.sh refuses (/O3, /K1../K3, /B1../B3)
# cannot be merged here either.
#SBATCH --job-name=tkx-parts
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --mem=200M
#SBATCH --time=01:00:00
#SBATCH --output=%x-%A_%a.out
set -euo pipefail
: "${PARAM:?set PARAM to the parameter file (a full path)}"
: "${INPUT:?set INPUT to the observation file that was split}"
ENGINE=${ENGINE:-$SLURM_SUBMIT_DIR/build/engine/driver/tkx_239}
read -r -a options <<< "${OPTIONS:-/QQ}"
part=$(printf "%s/%s.parts/part-%04d" "$SLURM_SUBMIT_DIR" "$INPUT" "$SLURM_ARRAY_TASK_ID")
cd "$part"
# Each part in its own folder: TKX.LOG and "elapsed" of the tasks do not meet.
exec "$ENGINE" "$PARAM" "$(basename "$INPUT")" "${options[@]}"
