#!/usr/bin/python3
"""Plots and tabulates each bundled file's EC50 against DOC, salinity, pH and temperature.

Every EC50 is an engine run as the front end runs it (scripts/fit_models.py's engine calls),
around the reference sea water: DOC 1 mg/L, salinity 32, pH 8.0, 15 C, one variable moved at a
time. The published points the files cite are drawn beside them. Writes model/ec50_responses.png
and prints the Markdown table of model/README.md.

Usage: /usr/bin/python3 scripts/plot_models.py [--engine build/engine/driver/tkx_239]
Needs matplotlib (Debian python3-matplotlib).
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fit_models as fm  # noqa: E402

FILES = [
    ("TKX_4ligand_M-edulis_SMAV_2012-06-06.dat", "M. edulis"),
    ("Cu_Crassostrea_gigas_EC50_2014-06-26.dat", "C. gigas"),
    ("Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat", "M. galloprovincialis"),
    ("Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat", "S. purpuratus, D. excentricus"),
    ("Cu_Saltwater_ORQ_WQC_2016-06-29.dat", "criteria (FAV)"),
    (fm.HUMIC, "humic example"),
]
AXES = [
    ("doc", "DOC, mg/L", [0.3, 0.5, 1, 1.5, 2, 3, 4, 6, 8, 12]),
    ("salinity", "salinity", [5, 10, 15, 20, 25, 30, 35]),
    ("ph", "pH (NBS scale)", [7.5, 7.7, 7.9, 8.0, 8.1, 8.3]),
    ("temperature", "temperature, C", [5, 10, 15, 20, 25]),
]
TABLE = {"doc": [0.5, 1, 2, 4, 8], "salinity": [10, 20, 35], "ph": [7.5, 8.0, 8.3], "temperature": [5, 15, 25]}


def ec50s(engine, name, text, database, waters):
    if name == fm.HUMIC:
        return engine.ec50(text, waters, fm.HUMIC_OPTIONS, exact=True, plain=fm.humic_plain,
                           beside={fm.DATABASE: database})
    values = []
    for w in waters:  # one run per water: a search that cannot end must not stop the others
        try:
            values.append(engine.ec50(text, [w], fm.CALIBRATION_OPTIONS, exact=True)[0])
        except SystemExit:
            values.append(float("nan"))
    return values


def published(ax, key):
    """The published points and ranges the files cite, in the units of the axis."""
    if key == "doc":
        docs = [0.3 + i * 0.1 for i in range(118)]
        ax.plot(docs, [fm.power_law(d) for d in docs], "k--", lw=1, label="11.22 DOC^0.60 (Arnold et al. 2006)")
        for (lo, hi), colour in ((fm.GALLO, "C2"), (fm.PURPURATUS, "C3")):
            ax.add_patch(plt.Rectangle((fm.ETC_DOC[0], lo), fm.ETC_DOC[1] - fm.ETC_DOC[0], hi - lo,
                                       fill=False, ec=colour, ls=":", lw=1.2))
        ax.plot([0.5], [10.0], "s", color="C1", mfc="none", label="C. gigas point (DOC assumed)")
        ax.plot([1.0], [9.6], "D", color="C4", mfc="none", label="final acute value 9.6 (DOC 1 assumed)")
    if key == "salinity":
        ax.add_patch(plt.Rectangle((2.5, 58), 22.5, 46, fill=False, ec="0.4", ls="-.", lw=1))
        ax.text(3, 106, "E. affinis 58-104 (2008), DOC not known", fontsize=7, color="0.3")
    if key == "temperature":
        ax.plot([18, 20], [17.6, 16.28], "o", color="C2", label="M. galloprovincialis (Boukortt et al. 2016)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", default=os.path.join(fm.ROOT, "build", "engine", "driver", "tkx_239"))
    args = parser.parse_args()
    engine = fm.Engine(args.engine)
    texts = {}
    for name, _ in FILES:
        with open(os.path.join(fm.MODEL, name), newline="") as f:
            texts[name] = f.read()
    with open(os.path.join(fm.MODEL, fm.DATABASE), newline="") as f:
        database = f.read()

    fig, axes = plt.subplots(2, 2, figsize=(11, 8.5))
    results = {}
    for ax, (key, label, values) in zip(axes.flat, AXES):
        for i, (name, title) in enumerate(FILES):
            waters = [fm.reference_water(1.0, **{key: v}) if key != "doc" else fm.reference_water(v)
                      for v in values]
            ec = ec50s(engine, name, texts[name], database, waters)
            results[(name, key)] = dict(zip(values, ec))
            ax.plot(values, ec, "-o", ms=3, color="C%d" % i if i < 5 else "0.5", label=title)
        published(ax, key)
        ax.set_xlabel(label)
        ax.set_ylabel("EC50, ug/L dissolved Cu")
        ax.set_yscale("log")
        if key == "doc":
            ax.set_xscale("log")
        ax.grid(True, which="both", lw=0.3)
    axes.flat[0].legend(fontsize=7, loc="upper left")
    axes.flat[3].legend(fontsize=7, loc="upper left")
    fig.suptitle("Bundled files: EC50 around DOC 1 mg/L, salinity 32, pH 8.0, 15 C "
                 "(boxes: DOC and EC50 ranges of Environ. Toxicol. Chem. 2020, 39:873-881)", fontsize=9)
    fig.tight_layout()
    out = os.path.join(fm.MODEL, "ec50_responses.png")
    fig.savefig(out, dpi=90)
    print("Wrote %s\n" % out)

    head = ["File"] + ["DOC %g" % v for v in TABLE["doc"]] + ["S %g" % v for v in TABLE["salinity"]] + \
        ["pH %g" % v for v in TABLE["ph"]] + ["%g C" % v for v in TABLE["temperature"]]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, title in FILES:
        cells = [title]
        for key in ("doc", "salinity", "ph", "temperature"):
            for v in TABLE[key]:
                value = results[(name, key)].get(v, results[(name, key)].get(float(v)))
                cells.append("NC" if value != value else "%.1f" % value)
        print("| " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
