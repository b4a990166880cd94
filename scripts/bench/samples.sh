# Sourced by the benchmark scripts: writes the samples file bench.txt into a folder and sets
# `param` to the parameter file those samples are for.
#   write_bench_samples bundled|generated|small <samples> <folder>
# Needs `here` (the scripts folder) and `repo` (the repository root).
write_bench_samples() {
  local kind=$1 samples=$2 work=$3
  param=$repo/model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat
  case $kind in
    bundled)
      python3 - "$samples" "$work/bench.txt" "$repo/model/seawater_samples.txt" <<'PY'
import sys
n, path, model = int(sys.argv[1]), sys.argv[2], sys.argv[3]
lines = open(model, newline="").read().replace("\r\n", "\n").split("\n")
data = [l for l in lines[3:] if l.strip() and "-999" not in l]
out = [str(n), lines[1], lines[2]]
for i in range(n):
    d = data[i % len(data)]
    out.append("S%06d" % i + d[len(d.split()[0]):])
open(path, "w", newline="").write("\r\n".join(out) + "\r\n")
PY
      ;;
    generated) python3 "$here/gen_samples.py" "$samples" "$work/bench.txt" ;;
    small)
      python3 "$here/gen_samples.py" "$samples" "$work/bench.txt" --system small
      param=$here/bench/small_seawater.dat
      ;;
    *) echo "unknown samples kind $kind (bundled, generated, small)" >&2; exit 2 ;;
  esac
}
