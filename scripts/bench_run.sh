#!/usr/bin/env bash
# Times a whole quiet run over generated sea-water samples and reports samples per second and the
# peak memory. Usage: scripts/bench_run.sh [samples] [options...] (default 10000 samples, a
# speciation run); for example scripts/bench_run.sh 1000 /L /A4 times toxicity searches.
set -euo pipefail
cd "$(dirname "$0")/.."
samples=${1:-10000}
shift || true
options=("$@")
engine=build/engine/driver/tkx_239
[ -x "$engine" ] || { echo "build the engine first (see README)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$samples" "$work/bench.txt" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
lines = open("model/seawater_samples.txt", newline="").read().replace("\r\n", "\n").split("\n")
data = [l for l in lines[3:] if l.strip() and "-999" not in l]
out = [str(n), lines[1], lines[2]]
for i in range(n):
    d = data[i % len(data)]
    out.append("S%06d" % i + d[len(d.split()[0]):])
open(path, "w", newline="").write("\r\n".join(out) + "\r\n")
PY
param=$PWD/model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat
cd "$work"
start=$(date +%s.%N)
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "%M" -o mem.txt "$OLDPWD/$engine" "$param" bench.txt /QQ "${options[@]}" >/dev/null
else
  "$OLDPWD/$engine" "$param" bench.txt /QQ "${options[@]}" >/dev/null
  echo "unknown (install the time package)" > mem.txt
fi
end=$(date +%s.%N)
python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); n=int(sys.argv[3]); print(f'{n} samples in {s:.3f} s: {n/s:.0f} samples/s, peak memory {sys.argv[4]} KiB')" "$start" "$end" "$samples" "$(cat mem.txt)"
