#!/usr/bin/env python3
"""The EC50 of Mytilus edulis larvae for copper over a range of dissolved organic carbon.

Runs the bundled Mytilus edulis parameter file on sea water of salinity 30, 15 °C and pH 7.9 with
DOC from 0.2 to 10 mg/L (the front end's observations, tkx.seawater), every sample a toxicity
search (/L), and plots the dissolved copper at the EC50 against the DOC.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/ec50_vs_doc.py [picture.png]
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import tkx  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "..", "..", "model", "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat")
COPPER = 63.546  # g/mol


def main():
    picture = sys.argv[1] if len(sys.argv) > 1 else "ec50_vs_doc.png"
    doc = np.geomspace(0.2, 10.0, 40)
    samples = pd.DataFrame({"Sample": [f"DOC {d:.2f}" for d in doc], "Temperature": 15.0, "pH": 7.9,
                            "Cu": 1.0, "DOC": doc, "Salinity": 30.0})
    result = tkx.Model(MODEL).run(tkx.seawater(samples), "/W /A4 /M /L")
    found = (result.main["Mode"] == "Toxicity").to_numpy()
    doc = result.main["DOC"].to_numpy()  # as the front end writes it
    ec50 = result.main["Dis. Cu"].to_numpy() * COPPER * 1e6  # mol/L to µg/L
    for number, text in result.messages:
        print(f"sample {number}: {text}")
    print(pd.DataFrame({"DOC (mg/L)": doc, "EC50 (ug/L)": ec50, "mode": result.main["Mode"]}).to_string(index=False))

    figure, axes = plt.subplots(figsize=(6.4, 4.2), dpi=100)
    axes.plot(doc[found], ec50[found], "o-", color="tab:blue", markersize=4)
    axes.set_xscale("log")
    axes.set_yscale("log")
    for axis, ticks in ((axes.xaxis, [0.2, 0.5, 1, 2, 5, 10]), (axes.yaxis, [5, 10, 20, 50])):
        axis.set_major_locator(matplotlib.ticker.FixedLocator(ticks))
        axis.set_major_formatter(matplotlib.ticker.ScalarFormatter())
        axis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    axes.set_xlabel("dissolved organic carbon (mg/L)")
    axes.set_ylabel("EC50, dissolved Cu (µg/L)")
    axes.set_title("Mytilus edulis larvae: copper EC50 over DOC\n(salinity 30, 15 °C, pH 7.9)")
    axes.grid(True, which="both", alpha=0.3)
    figure.tight_layout()
    figure.savefig(picture)
    print(f"wrote {picture}")


if __name__ == "__main__":
    main()
