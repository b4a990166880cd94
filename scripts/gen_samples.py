#!/usr/bin/env python3
"""Writes N generated sea-water samples for the bundled parameter file in the plain layout.

Usage: gen_samples.py N OUTPUT [--seed S] [--toxic-every K] [--system bundled|small]

Salinity 5 to 35 (major ions scaled as the front end scales them), pH 7.4 to 8.4, temperature 2 to
30 degC, DOC 0.3 to 5 mg/L, dissolved Cu 0.1 to 10 ug/L (log-uniform), humic share 10 %. With
--toxic-every K every K-th sample asks for a toxicity search (copper value -999). The same seed
gives the same file. --system small writes the columns of scripts/bench/small_seawater.dat (H,
Cu, Ca, Mg, Na, Cl, CO3: no DOC, no minor ions) instead of the bundled parameter file's.
"""
import argparse
import math
import random

# mol/L at salinity 35, in the order of the bundled file's components Ca .. PO4.
MAJOR_IONS = [0.01002, 0.05148, 0.45712, 0.009951, 0.02752, 0.532, 0.001998, 0.00233]
TITLES = ("Sample               Temp     HA     pH           Cu   DOC1   DOC2   DOC3   DOC4       Al"
          "    FeIII           Ca           Mg           Na            K          SO4           Cl"
          "          CO3          PO4       BL2")
UNITS = ("-                   deg_C      %      -        mol/L   mg/L   mg/L   mg/L   mg/L    mol/L"
         "    mol/L        mol/L        mol/L        mol/L        mol/L        mol/L        mol/L"
         "        mol/L        mol/L     mol/L")


def sample_line(i, rng, toxic):
    salinity = rng.uniform(5.0, 35.0)
    ph = rng.uniform(7.4, 8.4)
    temp = rng.uniform(2.0, 30.0)
    doc = math.exp(rng.uniform(math.log(0.3), math.log(5.0)))
    cu_ugl = math.exp(rng.uniform(math.log(0.1), math.log(10.0)))
    cu = "-999" if toxic else "%.5e" % (cu_ugl / 63.546e6)
    fields = ["S%07d" % i, "%.2f" % temp, "10.0", "%.3f" % ph, cu] + ["%.4f" % doc] * 4
    fields += ["1.0e-10", "1.0e-10"]
    fields += ["%.5e" % (salinity * c / 35.0) for c in MAJOR_IONS]
    fields += ["1.78e-11"]
    return " ".join(fields)


SMALL_IONS = [0.01002, 0.05148, 0.45712, 0.532, 0.001998]  # Ca, Mg, Na, Cl, CO3 at S = 35
SMALL_TITLES = "Sample Temp HA pH Cu Ca Mg Na Cl CO3 x1 x2 x3 x4"
SMALL_UNITS = "- degC % - mol/L mol/L mol/L mol/L mol/L mol/L - - - -"


def small_line(i, rng, toxic):
    salinity = rng.uniform(5.0, 35.0)
    ph = rng.uniform(7.4, 8.4)
    temp = rng.uniform(2.0, 30.0)
    cu_ugl = math.exp(rng.uniform(math.log(0.1), math.log(10.0)))
    cu = "-999" if toxic else "%.5e" % (cu_ugl / 63.546e6)
    fields = ["S%07d" % i, "%.2f" % temp, "10.0", "%.3f" % ph, cu]
    fields += ["%.5e" % (salinity * c / 35.0) for c in SMALL_IONS]
    # The reader wants at least 14 fields; the extra ones are not read.
    return " ".join(fields + ["0"] * 4)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int)
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--toxic-every", type=int, default=0)
    parser.add_argument("--system", choices=["bundled", "small"], default="bundled")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    small = args.system == "small"
    lines = [str(args.count), SMALL_TITLES if small else TITLES, SMALL_UNITS if small else UNITS]
    for i in range(1, args.count + 1):
        toxic = args.toxic_every > 0 and i % args.toxic_every == 0
        lines.append(small_line(i, rng, toxic) if small else sample_line(i, rng, toxic))
    with open(args.output, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
