#!/usr/bin/env python3
"""Refits the organic ligand classes and the critical accumulations of the bundled copper files.

Every number comes from engine runs on generated reference waters, written in the layout the
desktop front end writes and run with its options (/W /Q /O1 /A4 /M  /L):

1. The Mytilus edulis file: the four ligand classes (site density, conditional log K) and
   CRITICAL are refitted to the best affine match a + b DOC of EC50 = 11.22 DOC^0.60 ug/L
   (Arnold et al. 2006) at DOC 0.5, 1, 2, 4 and 8 mg/L in the reference sea water (salinity 32,
   pH 8.0, 15 C, 10 % humic). At the EC50 the free copper is set by the biotic ligand alone and
   every ligand class scales with DOC, so the model's EC50 is itself affine in DOC: CRITICAL sets
   the intercept a, the ligand classes the slope b. The ligand values move as little as they can
   (in units of their source ranges, on a log scale) from the illustrative four-class set, and
   stay inside those ranges.
2. The organism files and the criteria file: the refitted ligand set, each with CRITICAL
   calibrated to its own published point.
3. The chemistry every bundled file shares, the humic example and its database included: H+
   without activity correction (the pH is -log10 of the H+ activity, the NBS scale), the
   reaction enthalpies of the copper carbonate complexes, and the biotic ligand's Na, Mg and Ca
   constants, lowered together from their freshwater values by the least amount that brings
   every file's EC50 ratio between salinity 35 and 10 (DOC 1 mg/L, pH 8.0, 15 C) to 1.5 or to
   within 1 % of its value without cation competition. The humic file's CRITICAL is calibrated
   to the Mytilus EC50 at DOC 1 mg/L.

It prints the fitted values, the five points, the log-log slope and each file's CRITICAL, and a
few checks (the effect of /M, of phosphate, the pH scales). Nothing is written unless --write is
given; then the six four-class parameter files in model/ are (re)written from the Mytilus edulis
file, which serves as the template, and the humic file and its database get the shared chemistry
and their CRITICAL. Rerunning gives the same files.

Usage: scripts/fit_models.py [--engine build/engine/driver/tkx_239] [--write]
Standard library only.
"""

import argparse
import itertools
import math
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODEL = os.path.join(ROOT, "model")
TEMPLATE = "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat"
FRONT_END_OPTIONS = "/W /Q /O1 /A4 /M  /L"
# The calibration searches converge to 1e-5 instead of the front end's 1e-3, so that the rounded
# CRITICAL, not the search, decides how closely a front-end run meets its calibration point.
CALIBRATION_OPTIONS = FRONT_END_OPTIONS + " /C3"
UG_PER_MOL = 63.546e6

# The reference sea water: salinity, pH, temperature (C); the front end fixes the humic share.
REFERENCE = {"salinity": 32.0, "ph": 8.0, "temperature": 15.0}
RELATION_DOC = [0.5, 1.0, 2.0, 4.0, 8.0]
TOLERANCE = 0.12
SLOPE_RANGE = (0.55, 0.65)

# Major ions of the front end's observation file, mol/L at salinity 35 (Ca, Mg, Na, K, SO4, Cl,
# DIC, PO4): each is written as S x coefficient / 35.
MAJOR_IONS = [0.01002, 0.05148, 0.45712, 0.009951, 0.02752, 0.532, 0.001998, 0.00233]
TITLES = ("T_F  Site                   Sample                        Temp.          HA              "
          "pH      Cu              DOC1          DOC2           DOC3           DOC4           Al     "
          "        FeIII          Ca             Mg             Na             K              SO4    "
          "        Cl             DIC            PO4            BL2")
UNITS = (" " * 58 + "deg C          %                       mol/L           mg/L          mg/L        "
         "   mg/L           mg/L           mol/L          mol/L          mol/L          mol/L        "
         "  mol/L          mol/L          mol/L          mol/L          mol/L          mol/L        "
         "  mol/L")


class Ligand:
    """One organic ligand class: site density (mol sites per mg C) and conditional log K."""

    def __init__(self, name, density, log_k, density_range, log_k_range, source):
        self.name, self.density, self.log_k = name, density, log_k
        self.density_range, self.log_k_range, self.source = density_range, log_k_range, source

    def copy(self, density=None, log_k=None):
        return Ligand(self.name, self.density if density is None else density,
                      self.log_k if log_k is None else log_k, self.density_range,
                      self.log_k_range, self.source)


# The illustrative four-class set (the marine ranges at DOC about 1 mg C/L divided by DOC) and the
# ranges its sources give for each class. A source value given as "about v" spans v +- 0.5.
ILLUSTRATIVE = [
    Ligand("DOC1", 3e-9, 14.0, (1.95e-9, 4.21e-9), (12.0, 15.5),
           "L1: 1.95-4.21 nM at DOC about 1 mg/L, log K about 15 (Otsuchi Bay CLE-AdCSV); "
           "log K 12-14 (Baltic)"),
    Ligand("DOC2", 2e-8, 12.0, (6.3e-9, 3.3e-8), (12.5, 13.5),
           "L2: 6.3-33 nM at DOC about 1 mg/L, log K about 13 (Otsuchi Bay CLE-AdCSV)"),
    Ligand("DOC3", 2.6e-7, 8.0, (1.0e-7, 4.2e-7), (7.5, 8.5),
           "L3: 0.26 +- 0.16 umol per mg C, log K about 8 (McKnight et al. 1983)"),
    Ligand("DOC4", 1.0e-6, 6.0, (6.0e-7, 1.4e-6), (5.5, 6.5),
           "L4: 1.0 +- 0.4 umol per mg C, log K about 6 (McKnight et al. 1983)"),
]
ILLUSTRATIVE_CRITICAL = 570.0


def power_law(doc):
    """The Mytilus EC50-DOC relation of Arnold et al. 2006, ug/L."""
    return 11.22 * doc ** 0.60


# ---------------------------------------------------------------------------------------------
# The front end's observation file and the engine run


def front_end_number(value):
    """One number cell of the front end's file: %14.7e with a three-digit exponent, or %14.4f."""
    if abs(value) <= 0.1:
        mantissa, exponent = ("%.7E" % value).split("E")
        return "%14s" % (mantissa + "E" + exponent[0] + "%03d" % abs(int(exponent)))
    return "%14.4f" % value


def front_end_file(waters):
    """The observation file the front end writes for the given waters (dicts of temperature, ph,
    cu in ug/L, doc in mg/L, salinity; optional po4 in mol/L replaces the salinity-scaled one)."""
    lines = ["3.0.0"] + [""] * 17 + ["/*", str(len(waters)), "Reference sea water", TITLES, UNITS]
    for i, w in enumerate(waters, 1):
        s = w["salinity"]
        ions = [s * c / 35.0 for c in MAJOR_IONS]
        if "po4" in w:
            ions[7] = w["po4"]
        values = [w["temperature"], 10.0, w["ph"], w["cu"] * 1e-6 / 63.546] + [w["doc"]] * 4
        values += [1e-10, 1e-10] + ions + [1.78e-11]
        lines.append('"T",' + '"%-20s","%-20s",' % ("Reference", "W%d" % i) +
                     "".join(" " + front_end_number(v) for v in values))
    lines += ["/*", "3,0,0"]
    return "\r\n".join(lines) + "\r\n"


def reference_water(doc, **changes):
    # A measured copper value starts each search (the front end cannot write the -999 request;
    # /L searches every row).
    water = dict(REFERENCE, doc=doc, cu=2.0)
    water.update(changes)
    return water


class Engine:
    def __init__(self, path):
        self.path = path
        self.runs = 0

    def run(self, parameters, waters, options=FRONT_END_OPTIONS, table="sim", trace=False,
            plain=None, beside=None):
        """Runs the engine in script form on the waters; returns the rows of the main (or
        detail) table as dicts of title -> cell text. plain(waters) gives the text of a plain
        observation file instead of the front end's; beside names further files (text) to write
        beside the parameter file."""
        self.runs += 1
        with tempfile.TemporaryDirectory() as work:
            param = os.path.join(work, "model.dat")
            observations = os.path.join(work, "reference.tkx" if plain is None else "reference.txt")
            script = os.path.join(work, "reference.scr")
            with open(param, "w", newline="") as f:
                f.write(parameters)
            for name, text in (beside or {}).items():
                with open(os.path.join(work, name), "w", newline="") as f:
                    f.write(text)
            with open(observations, "w", newline="") as f:
                f.write(front_end_file(waters) if plain is None else plain(waters))
            with open(script, "w", newline="") as f:
                f.write(param + "\r\n" + observations + "\r\n" + options + "\r\n")
            done = subprocess.run([self.path, "/S", script], cwd=work, capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit("engine run failed:\n" + done.stdout + done.stderr)
            with open(os.path.join(work, "reference.%s.txt" % table), newline="") as f:
                lines = f.read().split("\r\n")
            traced = []
            if trace:
                with open(os.path.join(work, "reference.debug"), newline="") as f:
                    traced = f.read().split("\r\n")
        return TableRows(lines, table == "sim", len(waters)), traced

    def ec50(self, parameters, waters, options=FRONT_END_OPTIONS, exact=False, plain=None, beside=None):
        """The dissolved copper the search finds for each water, ug/L: as the main table prints
        it (four digits), or with exact, the last metal total of each search from the trace."""
        rows, trace = self.run(parameters, waters, options + (" /G02" if exact else ""), trace=exact,
                               plain=plain, beside=beside)
        result = []
        for row in rows:
            if row["Mode"] != "Toxicity":
                sys.exit("the search did not end normally: " + row["Mode"])
            result.append(float(row["Dis. Cu"]) * UG_PER_MOL)
        if exact:
            last = {}
            for line in trace:
                m = re.match(r"main\s+(\d+)  Cu\.KT (\S+)$", line)
                if m:
                    last[int(m.group(1))] = float(m.group(2)) * UG_PER_MOL
            result = [last[i] for i in range(1, len(waters) + 1)]
        return result


def TableRows(lines, main, count):
    # Cells are right-aligned under their titles; the two labels take 22 characters each.
    titles = lines[4]
    width = 15 if main else 17
    names = []
    for end in range(44 + width, len(titles) + 1, width):
        names.append(titles[end - width:end].strip())
    rows = []
    for line in lines[(6 if main else 5):(6 if main else 5) + count]:
        rows.append({name: line[44 + i * width:44 + (i + 1) * width].strip()
                     for i, name in enumerate(names)})
    return rows


# ---------------------------------------------------------------------------------------------
# Parameter file text


def with_ligands(text, ligands):
    for i, ligand in enumerate(ligands, 1):
        text, n = re.subn(r"(?m)^(DOC%d,\s+0,\s+1,\s+1,\s+)[^\r\n]+" % i,
                          lambda m: m.group(1) + density_text(ligand.density), text)
        text, k = re.subn(r"(?m)^(CuDOC%d,(?:[^,\r\n]*,){22}\s*)[^,\r\n]+," % i,
                          lambda m: m.group(1) + log_k_text(ligand.log_k) + ",", text)
        if n != 1 or k != 1:
            sys.exit("template has no single DOC%d component and CuDOC%d species" % (i, i))
    return text


def with_critical(text, critical):
    text, n = re.subn(r"(?m)^\[CRITICAL\] [^\r\n]*", "[CRITICAL] " + critical_text(critical), text)
    if n != 1:
        sys.exit("template has no single [CRITICAL] line")
    return text


def density_text(value):
    """Three significant digits in the file's style, e.g. 2.6E-7."""
    mantissa, exponent = ("%.2e" % value).split("e")
    return "%gE%d" % (float(mantissa), int(exponent))


def log_k_text(value):
    return "%g" % round(value, 2)


def critical_text(value):
    return "%.5g" % value


def rounded(ligands):
    """The ligand set as the file will hold it."""
    return [l.copy(float(density_text(l.density)), float(log_k_text(l.log_k))) for l in ligands]


# ---------------------------------------------------------------------------------------------
# The chemistry every bundled file shares: the pH convention, the copper carbonate enthalpies and
# the biotic ligand's competition constants

# De Schamphelaere & Janssen 2002 (Daphnia magna, freshwater): log K of the cations and of H+ on
# the biotic ligand. No marine measurement of these constants is known to us.
FRESHWATER_BL = {"Na": 3.19, "Mg": 3.58, "Ca": 3.47, "H": 5.4}
# The cations whose competition the salinity response asks to refit; H+ is not among them: at a
# fixed pH it adds the same term at every salinity (10^5.4 x 10^-8 = 0.0025 against 1).
CATIONS = ("Na", "Mg", "Ca")
# The salinity response: at DOC 1 mg/L, pH 8.0, 15 C the EC50 may change by at most this factor
# between salinity 10 and 35.
SALINITY_PAIR = (10.0, 35.0)
SALINITY_DOC = 1.0
SALINITY_FACTOR = 1.5
# A shift of the cation constants counts as without competition when a further shift moves no
# file's salinity factor by more than this share.
FLOOR_MARGIN = 0.01
NO_COMPETITION_SHIFT = 6.0

# Reaction enthalpies (J/mol, formation from the components) of the copper carbonate complexes.
# CuCO3: about +10 kJ/mol (Soli and Byrne 1989, seawater measurements: CuCO3 complexation about
# 25 % weaker at 5 C than at 25 C). Cu(CO3)2-2 and CuHCO3+ have no measured value we know of;
# assumed: each bound carbonate adds the CuCO3 enthalpy, and CuHCO3+ = HCO3- (-14600, the
# file's value) + Cu2+ binding HCO3- with the CuCO3 enthalpy.
CARBONATE_ENTHALPY = {"CuCO3": 10000, "Cu(CO3)2-2": 20000, "CuHCO3+": -4600}
CARBONATE_NOTE = ("CuCO3 dH +10 kJ/mol: Soli and Byrne 1989 (seawater; CuCO3 complexation about "
                  "25 % weaker at 5 C than at 25 C); Cu(CO3)2-2 +20 kJ/mol and CuHCO3+ -4.6 kJ/mol "
                  "(HCO3- -14.6 + Cu binding +10) are assumptions, no measured values known")
# The pH convention: H+ has activity method 1 (None), so the pH of an observation is -log10 of
# the H+ activity, the quantity the NBS scale approximates.
PH_NOTE = ("H: activity method 1 (None), so the pH of an observation is -log10 of the H+ "
           "activity (enter NBS-scale pH; total scale + 0.1 to 0.15 in sea water)")


def set_fields(text, name, values):
    """Sets fields (numbered from 0, the name) of the one line that starts with name and a
    comma; a field keeps its width where the new text fits."""
    pattern = re.compile(r"(?m)^%s,[^\r\n]*" % re.escape(name))
    found = pattern.findall(text)
    if len(found) != 1:
        sys.exit("template has no single line %s" % name)
    fields = found[0].split(",")
    for i, value in values.items():
        fields[i] = value.rjust(len(fields[i])) if len(value) < len(fields[i]) else " " + value
    return pattern.sub(lambda m: ",".join(fields), text)


def competition_constants(shift):
    """The biotic ligand's log K with the cation constants lowered by shift log units."""
    values = dict(FRESHWATER_BL)
    for cation in CATIONS:
        values[cation] = round(FRESHWATER_BL[cation] - shift, 2)
    return values


def with_chemistry(text, shift, components=18):
    """The shared chemistry: H+ read as an activity, the carbonate enthalpies (only files that
    hold the complexes), the competition constants lowered by shift."""
    # Component fields: name, charge, code, activity method, site density. Species fields: name,
    # code, activity, T flag, aux, the stoichiometry, log K, log K2, dH.
    log_k, dh_field = 5 + components, 7 + components
    text = set_fields(text, "H", {3: "1"})
    for species, dh in CARBONATE_ENTHALPY.items():
        if re.search(r"(?m)^%s," % re.escape(species), text):
            text = set_fields(text, species, {3: "1", dh_field: "%d" % dh})
    for name, value in competition_constants(shift).items():
        text = set_fields(text, "BL-" + name, {log_k: log_k_text(value)})
    return text


# ---------------------------------------------------------------------------------------------
# The best affine match of the power law and the fit


def best_affine(docs, relation):
    """The a + b x of least maximum relative error against relation(x) at docs (a Chebyshev fit:
    the optimum equioscillates on three of the points)."""
    values = [relation(d) for d in docs]
    best = None
    for triple in itertools.combinations(range(len(docs)), 3):
        for sign in (1.0, -1.0):
            # a + b x_i - e s_i y_i = y_i with alternating s_i.
            rows = [[1.0, docs[i], -sign * (-1) ** n * values[i], values[i]]
                    for n, i in enumerate(triple)]
            a, b, _ = solve3(rows)
            error = max(abs(a + b * d - y) / y for d, y in zip(docs, values))
            if best is None or error < best[2]:
                best = (a, b, error)
    return best


def solve3(rows):
    m = [r[:] for r in rows]
    for c in range(3):
        p = max(range(c, 3), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(3):
            if r != c:
                q = m[r][c] / m[c][c]
                m[r] = [m[r][t] - q * m[c][t] for t in range(4)]
    return [m[r][3] / m[r][r] for r in range(3)]


def line_through(docs, values):
    """Least-squares intercept and slope."""
    n = len(docs)
    mx, my = sum(docs) / n, sum(values) / n
    b = sum((x - mx) * (y - my) for x, y in zip(docs, values)) / sum((x - mx) ** 2 for x in docs)
    return my - b * mx, b


def log_log_slope(docs, values):
    return math.log(values[-1] / values[0]) / math.log(docs[-1] / docs[0])


class Fit:
    """The ligand values in scaled coordinates: z = (log10 value - log10 start) / log10 range
    width for densities, (log K - start) / range width for log K; 0 is the illustrative set."""

    def __init__(self, engine, template, start):
        self.engine, self.template, self.start = engine, template, start
        self.critical = ILLUSTRATIVE_CRITICAL

    def scales(self):
        out = []
        for l in self.start:
            lo, hi = l.density_range
            out.append((math.log10(l.density), math.log10(hi / lo), math.log10(lo), math.log10(hi)))
            lo, hi = l.log_k_range
            out.append((l.log_k, hi - lo, lo, hi))
        return out

    def bounds(self):
        return [((lo - c) / w, (hi - c) / w) for c, w, lo, hi in self.scales()]

    def ligands(self, z):
        s = self.scales()
        out = []
        for i, l in enumerate(self.start):
            c, w = s[2 * i][:2]
            ck, wk = s[2 * i + 1][:2]
            out.append(l.copy(10 ** (c + w * z[2 * i]), ck + wk * z[2 * i + 1]))
        return out

    def parameters(self, ligands, critical):
        return with_critical(with_ligands(self.template, ligands), critical)

    def points(self, ligands, critical, options=CALIBRATION_OPTIONS):
        return self.engine.ec50(self.parameters(ligands, critical),
                                [reference_water(d) for d in RELATION_DOC], options,
                                exact=options == CALIBRATION_OPTIONS)

    def calibrate_intercept(self, ligands, a_target):
        # The intercept is the inorganic copper at the free copper the biotic ligand sets; it
        # grows with CRITICAL and does not depend on the ligand classes.
        for _ in range(30):
            a, b = line_through(RELATION_DOC, self.points(ligands, self.critical))
            if abs(a / a_target - 1.0) < 3e-4:
                return a, b
            self.critical *= a_target / a
        sys.exit("the intercept calibration did not converge")

    def log_slope(self, ligands):
        return math.log(line_through(RELATION_DOC, self.points(ligands, self.critical))[1])

    def run(self, a_target, b_target):
        """The smallest change (in scaled coordinates, inside the ranges) that gives the slope
        b_target once CRITICAL gives the intercept a_target: minimum-norm Newton steps on the one
        constraint log b = log b_target with the bounds as an active set."""
        bounds = self.bounds()
        z = [min(max(0.0, lo), hi) for lo, hi in bounds]
        target = math.log(b_target)
        for _ in range(40):
            ligands = self.ligands(z)
            self.calibrate_intercept(ligands, a_target)
            g = self.log_slope(ligands) - target
            gradient = []
            for j in range(len(z)):
                h = 1e-2
                step = list(z)
                step[j] += h
                gradient.append((self.log_slope(self.ligands(step)) - target - g) / h)
            new = self.step(z, g, gradient, bounds, target)
            # Done on the constraint when the step no longer moves: the free coordinates are then
            # parallel to the gradient, the condition of the closest point.
            # The slope is known to about 1e-3: CRITICAL meets the intercept within 3e-4.
            if abs(g) < 1e-3 and max(abs(a - b) for a, b in zip(new, z)) < 1e-3:
                return self.ligands(z)
            z = new
        sys.exit("the ligand fit did not converge")

    def step(self, z, g, gradient, bounds, target):
        # Minimise |z|^2 subject to g + J (z' - z) = 0 and the bounds.
        r = sum(j * v for j, v in zip(gradient, z)) - g
        fixed = {}
        while True:
            free = [j for j in range(len(z)) if j not in fixed]
            rest = r - sum(gradient[j] * v for j, v in fixed.items())
            norm = sum(gradient[j] ** 2 for j in free)
            lam = rest / norm if norm > 0 else 0.0
            new = [fixed[j] if j in fixed else lam * gradient[j] for j in range(len(z))]
            out = [j for j in free if not bounds[j][0] <= new[j] <= bounds[j][1]]
            if not out:
                break
            for j in out:
                fixed[j] = min(max(new[j], bounds[j][0]), bounds[j][1])
        # Halve the step while it makes the constraint worse.
        for _ in range(20):
            value = self.log_slope(self.ligands(new)) - target
            if abs(value) <= abs(g) or abs(value) < 3e-4:
                return new
            new = [(a + b) / 2 for a, b in zip(z, new)]
        return new


def calibrate_critical(engine, parameters, water, target, critical, options=CALIBRATION_OPTIONS, **run):
    """CRITICAL at which the search in water returns target ug/L (secant steps in log-log);
    parameters(critical) gives the file text, run the engine's further arguments."""
    history = []
    for _ in range(40):
        value = engine.ec50(parameters(critical), [water], options, exact=True, **run)[0]
        if abs(value / target - 1.0) < 1e-4:
            return critical
        history.append((math.log(critical), math.log(value)))
        if len(history) >= 2 and history[-1][1] != history[-2][1]:
            (x0, y0), (x1, y1) = history[-2:]
            slope = (y1 - y0) / (x1 - x0)
        else:
            slope = 1.0
        # At most a factor 10 a step: a far-off first guess must not ask for more than the sites.
        step = max(-math.log(10.0), min(math.log(10.0), (math.log(target) - history[-1][1]) / slope))
        # CRITICAL is in millionths of the sites: it cannot reach all of them.
        critical = min(math.exp(history[-1][0] + step), (math.exp(history[-1][0]) + 1e6) / 2)
    sys.exit("the CRITICAL calibration did not converge")


# ---------------------------------------------------------------------------------------------
# The competition constants and the salinity response


def salinity_factor(engine, text, options=CALIBRATION_OPTIONS, **run):
    """EC50 at the higher salinity over the EC50 at the lower one (DOC 1 mg/L, pH 8.0, 15 C)."""
    low, high = engine.ec50(text, [reference_water(SALINITY_DOC, salinity=s) for s in SALINITY_PAIR],
                            options, exact=True, **run)
    return high / low


def organism_parameters(chem, ligands, entry, shift):
    name, organism, doc, target, source = entry
    return lambda crit: organism_file(chem, ligands, crit, organism, doc, target, source,
                                      name.startswith("Cu_Saltwater"), shift)


def calibrated_texts(engine, template, ligands, a_target, start, shift):
    """Every four-class file at the shift of the cation constants, each CRITICAL calibrated to
    its point; and the Mytilus edulis CRITICAL."""
    chem = with_chemistry(template, shift)
    fit = Fit(engine, chem, ILLUSTRATIVE)
    fit.critical = start
    fit.calibrate_intercept(ligands, a_target)
    texts = {TEMPLATE: fit.parameters(ligands, fit.critical)}
    for entry in organisms():
        parameters = organism_parameters(chem, ligands, entry, shift)
        crit = calibrate_critical(engine, parameters, reference_water(entry[2]), entry[3], fit.critical)
        texts[entry[0]] = parameters(crit)
    return texts, fit.critical


def fit_competition(engine, template, ligands, a_target, start):
    """The smallest common lowering of the Na, Mg and Ca constants (log units, from their
    freshwater values) at which every file's salinity factor is at most SALINITY_FACTOR, or,
    for a file that cannot reach it, within FLOOR_MARGIN of its factor without competition.
    Every factor falls as the constants fall, so a bisection finds it."""
    def factors(shift):
        texts, _ = calibrated_texts(engine, template, ligands, a_target, start, shift)
        return {name: salinity_factor(engine, text) for name, text in texts.items()}

    freshwater = factors(0.0)
    floor = factors(NO_COMPETITION_SHIFT)
    allowed = {n: max(SALINITY_FACTOR, f * (1.0 + FLOOR_MARGIN)) for n, f in floor.items()}
    low, high = 0.0, NO_COMPETITION_SHIFT
    while high - low > 0.01:
        middle = (low + high) / 2
        if all(v <= allowed[n] for n, v in factors(middle).items()):
            high = middle
        else:
            low = middle
    shift = math.ceil(high * 100 - 1e-9) / 100
    return shift, freshwater, floor, allowed


HUMIC = "TKX_humic_M-edulis_seawater.dat"
DATABASE = "seawater_humic.dbs"
# The humic file's point: the Mytilus EC50 of Arnold et al. 2006 at DOC 1 mg/L.
HUMIC_DOC, HUMIC_TARGET = 1.0, 11.22
HUMIC_OPTIONS = "/M /L /C3"


def humic_plain(waters):
    """A plain observation file in the humic file's component order, the major ions scaled as
    the front end scales them."""
    lines = [str(len(waters)),
             "Sample Temp HA pH Al FeIII Cu Ca Mg Na K DOC SO4 Cl CO3 PO4",
             "- deg_C % - mol/L mol/L mol/L mol/L mol/L mol/L mol/L mg/L mol/L mol/L mol/L mol/L"]
    for i, w in enumerate(waters, 1):
        ions = [w["salinity"] * c / 35.0 for c in MAJOR_IONS]
        values = [w["temperature"], 10.0, w["ph"], 1e-10, 1e-10, w["cu"] * 1e-6 / 63.546]
        values += ions[0:4] + [w["doc"]] + ions[4:8]
        lines.append("W%d " % i + " ".join("%.6g" % v for v in values))
    return "\r\n".join(lines) + "\r\n"


def humic_file(template, shift, critical):
    text = with_critical(with_chemistry(template, shift, components=14), critical)
    lines = text.split("\r\n")
    comp = next(i for i, l in enumerate(lines) if l.startswith("Components in the order"))
    lines[comp] = lines[comp].split(" activity 1 None, 2 Davies.")[0] + (
        " activity 1 None, 2 Davies. " + PH_NOTE + ".")
    spec = next(i for i, l in enumerate(lines) if l.startswith("Species: only the biotic ligand"))
    lines[spec] = ("Species: only the biotic ligand; the inorganic complexes come from the database. "
                   + bl_note(shift))
    crit = next(i for i, l in enumerate(lines) if l.startswith("CRITICAL "))
    lines[crit] = (
        "CRITICAL %s nmol/g wet (BL-Cu + BL-CuOH) is calibrated by scripts/fit_models.py: it is the "
        "accumulation this file predicts at the Mytilus EC50 of the EC50-DOC relation of Arnold et "
        "al. 2006 (11.22 ug/L Cu at DOC 1 mg/L), in a reference sea water of salinity 32 (front-end "
        "major-ion scaling), pH 8.0, 15 C, 10 %% humic, with the biotic-ligand sites scaled down (/M)."
        % critical_text(critical))
    return "\r\n".join(lines)


def database_file(text):
    """The database with the copper carbonate enthalpies of the parameter files, in kcal/mol."""
    for name, dh in CARBONATE_ENTHALPY.items():
        text, n = re.subn(r"(?m)^(\d+, %s,(?:[^,\r\n]*,){8})[^,\r\n]*" % re.escape(name),
                          lambda m: m.group(1) + " %.3f" % (dh / 4184.0), text)
        if n != 1:
            sys.exit("database has no single record %s" % name)
    return text


def calibrate_humic(engine, template, database, shift, start):
    """The humic file with its CRITICAL calibrated, the CRITICAL and the EC50 the rounded file gives."""
    def parameters(crit):
        return humic_file(template, shift, crit)

    run = dict(options=HUMIC_OPTIONS, plain=humic_plain, beside={DATABASE: database})
    water = reference_water(HUMIC_DOC)
    critical = float(critical_text(calibrate_critical(engine, parameters, water, HUMIC_TARGET, start, **run)))
    text = parameters(critical)
    return text, critical, engine.ec50(text, [water], exact=True, **run)[0]


# ---------------------------------------------------------------------------------------------
# The files


def geometric_middle(lo, hi):
    return math.sqrt(lo * hi)


ETC_2020 = "Environ. Toxicol. Chem. 2020, 39:873-881"
GALLO = (8.76, 26.8)
PURPURATUS = (22.7, 67.1)
ETC_DOC = (0.74, 3.11)


def organisms():
    """File name, what it is, calibration DOC (mg/L), target EC50 (ug/L), source of the point."""
    doc = round(geometric_middle(*ETC_DOC), 3)
    gallo = round(geometric_middle(*GALLO), 2)
    purpuratus = round(geometric_middle(*PURPURATUS), 2)
    middles = "the geometric middles of %g-%g ug/L dissolved Cu and of DOC %g-%g mg/L (" + ETC_2020 + ")"
    return [
        ("Cu_Crassostrea_gigas_EC50_2014-06-26.dat", "Crassostrea gigas EC50 file", 0.5, 10.0,
         "EC50 about 10 ug/L in laboratory sea water at low DOC (Coglianese and Martin 1981, Mar. "
         "Environ. Res. 5:13-27), taken at DOC 0.5 mg/L; the file then gives 20.3-22.6 ug/L, the "
         "EC50s in natural coastal sea water (Tai et al. 2022, J. Water Environ. Technol.), at "
         "DOC {coastal} mg/L"),
        ("Cu_Dendraster_excentricus_EC50_2014-06-26.dat", "Dendraster excentricus EC50 file", doc,
         purpuratus,
         "no published copper EC50 of the Dendraster embryo-larval test was found, so this is the "
         "S. purpuratus point, " + middles % (PURPURATUS + ETC_DOC)),
        ("Cu_Mytilus_galloprovincialis_EC50_2014-07-28.dat", "Mytilus galloprovincialis EC50 file",
         doc, gallo, middles % (GALLO + ETC_DOC)),
        ("Cu_Strongylocentrotus_purpuratus_EC50_2014-06-26.dat",
         "Strongylocentrotus purpuratus EC50 file", doc, purpuratus, middles % (PURPURATUS + ETC_DOC)),
        ("Cu_Saltwater_ORQ_WQC_2016-06-29.dat", "saltwater criteria file", 1.0, 9.6,
         "the final acute value behind the 1995 national saltwater copper criteria (CMC 4.8 and CCC "
         "3.1 ug/L dissolved); ACUTE_DIV 2 and CHRONIC_DIV 3.097 (9.6 / 3.1) give them back"),
    ]


REFERENCE_TEXT = "the reference sea water (salinity 32 with the front end's major-ion scaling, pH 8.0, 15 C, 10 % humic)"


def set_line(lines, index, prefix, text):
    if not lines[index].startswith(prefix):
        sys.exit("template line %d does not start with %r" % (index + 1, prefix))
    lines[index] = text


def bl_note(shift):
    values = competition_constants(shift)
    return ("BL species: BL-Cu 8.02, BL-H %s and BL-CuOH = Cu + BL - H: 7.45 (BL + CuOH+) + "
            "(-7.497) (CuOH+) = -0.047 from De Schamphelaere & Janssen 2002 (D. magna); BL-Na %s, "
            "BL-Mg %s, BL-Ca %s: their freshwater values %s, %s, %s lowered by %.2f log units, an "
            "assumption (no marine values known) fitted by scripts/fit_models.py so that the EC50 at "
            "DOC 1 mg/L, pH 8.0, 15 C changes little between salinity 10 and 35." % (
                log_k_text(values["H"]), log_k_text(values["Na"]), log_k_text(values["Mg"]),
                log_k_text(values["Ca"]), log_k_text(FRESHWATER_BL["Na"]),
                log_k_text(FRESHWATER_BL["Mg"]), log_k_text(FRESHWATER_BL["Ca"]), shift))


def ligand_lines(lines, ligands, shift):
    """The component and species comment lines with the refitted ligand set and its ranges."""
    comp = next(i for i, l in enumerate(lines) if l.startswith("Components in the front end's order"))
    lines[comp] = (
        "Components in the front end's order, BL = component 18. Code 1 aqueous mass balance, 2 "
        "fixed activity (pH), 11 surface; activity 1 None, 2 Davies. " + PH_NOTE + ". DOC1-DOC4: four Cu-binding "
        "organic ligand classes, site density in mol sites per mg C, refitted inside the ranges of "
        "their sources (" + "; ".join(
            "%s %s-%s, log K %g-%g" % ((l.name, density_text(l.density_range[0]),
                                        density_text(l.density_range[1])) + l.log_k_range)
            for l in ligands) +
        ": marine CLE-AdCSV and Baltic studies for DOC1, DOC2, McKnight et al. 1983 for DOC3, "
        "DOC4). BL2: reserved second ligand in no species, total fixed by the front end.")
    spec = next(i for i, l in enumerate(lines) if l.startswith("Species. Inorganic log K"))
    lines[spec] = (
        "Species. Inorganic log K (25 C, I = 0) and dH: minteq.v4 (NIST46; MTQ3.11/SCD3.02 for "
        "some); T flag 0 with dH 0 = dH unknown. CuDOC1-4: conditional log K " +
        ", ".join(log_k_text(l.log_k) for l in ligands) +
        " (refitted four-class set). " + CARBONATE_NOTE + ". " + bl_note(shift))


def moved_text(old, new):
    parts = []
    for o, n in zip(old, new):
        if density_text(o.density) != density_text(n.density):
            parts.append("%s sites %s -> %s" % (o.name, density_text(o.density), density_text(n.density)))
        if log_k_text(o.log_k) != log_k_text(n.log_k):
            parts.append("%s log K %s -> %s" % (o.name, log_k_text(o.log_k), log_k_text(n.log_k)))
    return ", ".join(parts)


def mytilus_file(template, ligands, critical, fit_summary, shift):
    lines = with_critical(with_ligands(template, ligands), critical).split("\r\n")
    set_line(lines, 1, "Copper in sea water",
             "Copper in sea water, Mytilus edulis SMAV example (2012-06-06): example constants "
             "compiled from the published literature for illustration only, NOT an official "
             "parameter set. Ligand classes and CRITICAL refitted under /M to the best affine "
             "match a + b DOC of the Mytilus EC50-DOC relation 11.22 DOC^0.60 ug/L (Arnold et al. "
             "2006) at DOC 0.5-8 mg/L: " + fit_summary)
    ligand_lines(lines, ligands, shift)
    crit = next(i for i, l in enumerate(lines) if l.startswith("CRITICAL "))
    lines[crit] = (
        "CRITICAL %s nmol/g wet (BL-Cu + BL-CuOH) is calibrated under /M (the front end's run: BL "
        "sites x 1E-6, so the biotic ligand binds no noticeable copper) to the intercept of that "
        "match in %s. At the EC50 the biotic ligand fixes the free copper, the same at every DOC, "
        "and every ligand class scales with DOC, so the EC50 of this four-class model is affine in "
        "DOC: CRITICAL sets the intercept, the ligand classes the slope. Without /M the 1.78E-5 mol "
        "of sites per litre must hold CRITICAL x 1.78E-11 mol/L of copper at the EC50, %.0f ug/L, "
        "which passes tenorite saturation in that water." % (critical_text(critical), REFERENCE_TEXT, critical * 1.78e-11 * UG_PER_MOL))
    return "\r\n".join(lines)


def organism_file(template, ligands, critical, organism, doc, target, source, criteria, shift):
    lines = with_critical(with_ligands(template, ligands), critical).split("\r\n")
    set_line(lines, 1, "Copper in sea water",
             "Copper in sea water, %s: example constants compiled from the published literature "
             "for illustration only, NOT an official parameter set. Ligand set refitted to the "
             "Mytilus EC50-DOC relation (see TKX_4ligand_M-edulis_SMAV_2012-06-06.dat); CRITICAL "
             "calibrated under /M to %.4g ug/L dissolved Cu at DOC %g mg/L in %s: %s."
             % (organism, target, doc, REFERENCE_TEXT, source))
    ligand_lines(lines, ligands, shift)
    crit = next(i for i, l in enumerate(lines) if l.startswith("CRITICAL "))
    lines[crit] = (
        "CRITICAL %s nmol/g wet (BL-Cu + BL-CuOH) is calibrated under /M (the front end's run: BL "
        "sites x 1E-6): a search with /W /Q /O1 /A4 /M /L in %s at DOC %g mg/L returns %.4g ug/L."
        % (critical_text(critical), REFERENCE_TEXT, doc, target))
    # No copper solid: the tests reach their EC50s in water supersaturated with tenorite, which
    # would otherwise cap the free copper (2.3E-8 mol/L in the reference water, below the free
    # copper of the S. purpuratus point).
    set_line(lines, 3, "2, 18, 62, 2, 0", "2, 18, 62, 1, 0")
    lines.remove(next(l for l in lines if l.startswith("Tenorite,")))
    solids = next(i for i, l in enumerate(lines) if l.startswith("Solid phases, both absent"))
    lines[solids] = ("Solid phase, absent (amount 0): dissolution in components, log K and dH from "
                     "minteq.v4 (amorphous Al(OH)3). No copper solid: toxicity tests reach their "
                     "EC50s in water supersaturated with tenorite.")
    title = next(i for i, l in enumerate(lines) if l.startswith("Copper in sea water, M. edulis example"))
    lines[title] = "Copper in sea water, " + organism.replace(" EC50 file", "").replace(" file", "")
    if criteria:
        end = lines.index("[END]")
        lines[end:end] = ["[ACUTE_DIV] 2", "[CHRONIC_DIV] 3.097"]
    return "\r\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "engine", "driver", "tkx_239"))
    parser.add_argument("--write", action="store_true", help="(re)write the parameter files in model/")
    args = parser.parse_args()
    if not os.access(args.engine, os.X_OK):
        sys.exit("build the engine first (see README): %s not found" % args.engine)
    engine = Engine(args.engine)
    with open(os.path.join(MODEL, TEMPLATE), newline="") as f:
        template = f.read()

    a_target, b_target, error = best_affine(RELATION_DOC, power_law)
    print("Best affine match of 11.22 DOC^0.60 at DOC %s mg/L: a = %.3f ug/L, b = %.3f ug/L per mg/L, "
          "largest deviation %.1f %%" % (", ".join("%g" % d for d in RELATION_DOC), a_target, b_target,
                                         100 * error))
    print("Reference water: salinity %g, pH %g, %g C, 10 %% humic; options %s\n"
          % (REFERENCE["salinity"], REFERENCE["ph"], REFERENCE["temperature"], FRONT_END_OPTIONS))

    # The ligand fit does not depend on the competition constants: the intercept fixes the free
    # copper at the EC50, and the slope is the ligand classes' copper at that free copper.
    fit = Fit(engine, with_chemistry(template, 0.0), ILLUSTRATIVE)
    old_points = fit.points(ILLUSTRATIVE, ILLUSTRATIVE_CRITICAL, FRONT_END_OPTIONS)
    ligands = rounded(fit.run(a_target, b_target))
    fit.calibrate_intercept(ligands, a_target)

    shift, freshwater, floor, allowed = fit_competition(engine, template, ligands, a_target, fit.critical)
    constants = competition_constants(shift)
    print("\nCompetition constants of the biotic ligand: Na, Mg, Ca lowered by %.2f log units from "
          "their freshwater values (H+ kept):" % shift)
    for name in ("Na", "Mg", "Ca", "H"):
        print("  BL-%-2s  %5s -> %5s" % (name, log_k_text(FRESHWATER_BL[name]), log_k_text(constants[name])))
    chem = with_chemistry(template, shift)
    fit = Fit(engine, chem, ILLUSTRATIVE)
    fit.critical = ILLUSTRATIVE_CRITICAL
    fit.calibrate_intercept(ligands, a_target)
    critical = float(critical_text(fit.critical))
    template = chem

    print("\nLigand classes (ranges of the sources):")
    print("  class  sites (mol/mg C)      log K          sites range        log K range")
    for o, n in zip(ILLUSTRATIVE, ligands):
        print("  %-5s  %-9s -> %-9s  %5s -> %-5s  %-17s  %g-%g" % (
            n.name, density_text(o.density), density_text(n.density), log_k_text(o.log_k),
            log_k_text(n.log_k), density_text(n.density_range[0]) + "-" +
            density_text(n.density_range[1]), n.log_k_range[0], n.log_k_range[1]))
    for l in ligands:
        print("  %s range: %s" % (l.name, l.source))
    print("  (a source value given as \"about v\" spans v +- 0.5)")
    print("  CRITICAL %s -> %s nmol/g wet" % (critical_text(ILLUSTRATIVE_CRITICAL), critical_text(critical)))

    points = fit.points(ligands, critical, FRONT_END_OPTIONS)
    a, b = line_through(RELATION_DOC, points)
    slope = log_log_slope(RELATION_DOC, points)
    print("\nThe five points as the front end runs them (EC50, ug/L):")
    print("  DOC   relation   old file   refitted   deviation")
    worst = 0.0
    for d, old, new in zip(RELATION_DOC, old_points, points):
        deviation = new / power_law(d) - 1.0
        worst = max(worst, abs(deviation))
        print("  %-4g  %8.2f   %8.2f   %8.2f   %+6.1f %%" % (d, power_law(d), old, new, 100 * deviation))
    print("  log-log slope over DOC 0.5-8: old %.3f, refitted %.3f (relation 0.60)"
          % (log_log_slope(RELATION_DOC, old_points), slope))
    print("  refitted line: %.3f + %.3f DOC ug/L" % (a, b))
    ok = worst <= TOLERANCE and SLOPE_RANGE[0] <= slope <= SLOPE_RANGE[1]
    print("  within %d %% and slope %.2f-%.2f: %s" % (100 * TOLERANCE, SLOPE_RANGE[0], SLOPE_RANGE[1],
                                                     "yes" if ok else "NO"))

    files = {}
    summary = ("%s; EC50 %s ug/L at DOC 0.5, 1, 2, 4, 8 (relation %s), log-log slope %.2f" % (
        moved_text(ILLUSTRATIVE, ligands),
        ", ".join("%.2f" % p for p in points), ", ".join("%.2f" % power_law(d) for d in RELATION_DOC),
        slope) + ("; moved because the old set gave too small an intercept and too steep a slope "
        "(slope %.2f); the values moved least, in units of their source ranges, for the slope b; "
        "DOC2 log K 12 lay below its source range." % log_log_slope(RELATION_DOC, old_points)))
    files[TEMPLATE] = mytilus_file(template, ligands, critical, summary, shift)

    print("\nCalibration points (as the front end runs them):")
    for name, organism, doc, target, source in organisms():
        water = reference_water(doc)
        criteria = name.startswith("Cu_Saltwater")

        def parameters(crit):
            return organism_file(template, ligands, crit, organism, doc, target, source, criteria, shift)

        crit = float(critical_text(calibrate_critical(engine, parameters, water, target, critical)))
        if "{coastal}" in source:
            # Where the calibrated file meets the EC50s of natural coastal sea water.
            line = line_through([1.0, 3.0], engine.ec50(parameters(crit), [reference_water(1.0),
                                                                            reference_water(3.0)],
                                                       CALIBRATION_OPTIONS, exact=True))
            source = source.replace("{coastal}", "-".join("%.1f" % ((v - line[0]) / line[1])
                                                          for v in (20.3, 22.6)))
        text = parameters(crit)
        check = engine.ec50(text, [water])[0]
        print("  %-52s DOC %-5g target %6.2f ug/L  CRITICAL %-6s  run %6.2f ug/L (%+.2f %%)"
              % (name, doc, target, critical_text(crit), check, 100 * (check / target - 1)))
        files[name] = text

    with open(os.path.join(MODEL, HUMIC), newline="") as f:
        humic_template = f.read()
    with open(os.path.join(MODEL, DATABASE), newline="") as f:
        database = database_file(f.read())
    humic, humic_critical, humic_check = calibrate_humic(engine, humic_template, database, shift, 63.23)
    print("  %-52s DOC %-5g target %6.2f ug/L  CRITICAL %-6s  run %6.2f ug/L (%+.2f %%)"
          % (HUMIC, HUMIC_DOC, HUMIC_TARGET, critical_text(humic_critical), humic_check,
             100 * (humic_check / HUMIC_TARGET - 1)))
    files[HUMIC] = humic
    files[DATABASE] = database

    print("\nEC50 at salinity %g over salinity %g (DOC %g mg/L, pH %g, %g C): freshwater constants, "
          "refitted, without competition; at most %g allowed" % (
              SALINITY_PAIR[1], SALINITY_PAIR[0], SALINITY_DOC, REFERENCE["ph"], REFERENCE["temperature"],
              SALINITY_FACTOR))
    for name in files:
        if name in (HUMIC, DATABASE):
            factor = salinity_factor(engine, files[HUMIC], plain=humic_plain, options=HUMIC_OPTIONS,
                                     beside={DATABASE: database}) if name == HUMIC else None
            if factor is not None:
                print("  %-52s  refitted %.2f" % (name, factor))
            continue
        factor = salinity_factor(engine, files[name])
        print("  %-52s  %.2f  %.2f  %.2f  %s" % (name, freshwater[name], factor, floor[name],
                                                "meets %g" % SALINITY_FACTOR if factor <= SALINITY_FACTOR
                                                else "above %g: the floor without competition is %.2f"
                                                % (SALINITY_FACTOR, floor[name])))

    checks(engine, files[TEMPLATE], files["Cu_Crassostrea_gigas_EC50_2014-06-26.dat"])
    print("\nEngine runs: %d" % engine.runs)

    if args.write:
        for name, text in files.items():
            with open(os.path.join(MODEL, name), "w", newline="") as f:
                f.write(text)
        print("Wrote %s" % ", ".join("model/" + n for n in files))
    return 0 if ok else 1


def checks(engine, mytilus, gigas):
    print("\nChecks (refitted Mytilus edulis file, reference water):")
    waters = [reference_water(d) for d in RELATION_DOC]
    exact = CALIBRATION_OPTIONS

    def ec50(text, waters, options=exact):
        return engine.ec50(text, waters, options, exact=True)

    with_m = ec50(mytilus, waters)
    try:
        without = ec50(mytilus, waters, exact.replace("/M", "  "))
        print("  without /M every EC50 grows by the copper the 1.78E-5 mol/L of BL sites hold: " +
              ", ".join("%+.2f" % (w - m) for w, m in zip(without, with_m)) + " ug/L at DOC 0.5-8")
    except SystemExit as stop:
        print("  without /M the 1.78E-5 mol/L of BL sites must hold CRITICAL x 1.78E-11 mol/L "
              "(%.0f ug/L): %s" % (float(re.search(r"\[CRITICAL\] (\S+)", mytilus).group(1)) * 1.78e-11 *
                                   UG_PER_MOL, stop))
    for doc in (0.5, 3.0):
        water = reference_water(doc, cu=1.0)
        bound = []
        for options in ("/W /Q /O1 /A4 /M", "/W /Q /O1 /A4"):
            row = engine.run(mytilus, [water], options, table="det")[0][0]
            bound.append(100 * (float(row["BL-Cu"]) + float(row["BL-CuOH"])) / float(row["T.Cu"]))
        print("  speciation of 1 ug/L Cu at DOC %g: %.3g %% of the copper on the BL sites with /M, "
              "%.3g %% without" % (doc, bound[0], bound[1]))
    oceanic = ec50(mytilus, [dict(w, po4=2e-6) for w in waters])
    print("  PO4 %.3g mol/L (front end, S x 0.00233 / 35) instead of 2E-6 (oceanic) changes the "
          "EC50 by " % (32 * 0.00233 / 35) +
          ", ".join("%+.3f %%" % (100 * (m / o - 1)) for m, o in zip(with_m, oceanic)))
    rows = engine.run(mytilus, [reference_water(1.0)], table="det")[0]
    strength = float(rows[0]["Ionic S."])
    root = math.sqrt(strength)
    log_gamma = -0.5 * (root / (1 + root) - 0.2 * strength)
    print("  ionic strength %.4f mol/L: Davies log10 gamma = %.3f for H+, so pH 8.0 (an activity) "
          "is a free-concentration pH of %.3f" % (strength, log_gamma, 8.0 + log_gamma))
    for salinity in (10.0, 20.0, 32.0, 35.0):
        row = engine.run(mytilus, [reference_water(1.0, cu=1.0, salinity=salinity)], "/W /Q /O1 /A4 /M",
                         table="det")[0][0]
        root = math.sqrt(float(row["Ionic S."]))
        gamma = -0.5 * (root / (1 + root) - 0.2 * float(row["Ionic S."]))
        sulfate = math.log10(1 + float(row["HSO4-"]) / float(row["H"]))
        print("  salinity %2g: activity pH - free pH %+.3f (Davies), free pH - total pH %+.3f "
              "(HSO4-), activity pH - total pH %+.3f" % (salinity, -gamma, sulfate, sulfate - gamma))
    coastal = [1.0, 2.0, 3.0]
    print("  Crassostrea gigas file at DOC %s mg/L: %s ug/L (natural coastal sea water 20.3-22.6, "
          "Tai et al. 2022)" % (", ".join("%g" % d for d in coastal), ", ".join(
              "%.1f" % v for v in ec50(gigas, [reference_water(d) for d in coastal]))))


if __name__ == "__main__":
    sys.exit(main())
