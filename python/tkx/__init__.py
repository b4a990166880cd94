"""The tkx engine's runs in-process: observations from files or DataFrames, tables as DataFrames.

    import tkx
    model = tkx.Model("model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat")
    result = model.run("model/seawater_samples.tkx", "/W /A4 /M /L")
    result.main["Dis. Cu"]            # the EC50 of each sample, mol/L
    result.main.attrs["units"]        # {"Dis. Cu": "mol/L", ...}

The tables are those the engine writes with /O2 (its CSV tables): the same columns, titles and
numbers; NA reads NaN. A run releases the GIL while the engine computes, so Python threads that
run models at the same time run in parallel.
"""

import os

import numpy as np
import pandas as pd

from . import _tkx

__all__ = ["Error", "Model", "Result", "read_observations", "seawater"]

#: The engine's failures: the message, then the file and line (or the column) on a line of its own.
Error = _tkx.Error


def _frame(columns, rows):
    """A DataFrame of the native (title, unit, kind, values) columns, units in attrs["units"]."""
    data = {}
    for i, (_title, _unit, kind, values) in enumerate(columns):
        data[i] = values.astype(np.int64) if kind == "integer" else values
    frame = pd.DataFrame(data, index=pd.RangeIndex(rows), copy=False)
    frame.columns = [title for title, _unit, _kind, _values in columns]
    frame.attrs["units"] = _units([title for title, _u, _k, _v in columns], [unit for _t, unit, _k, _v in columns])
    return frame


def _units(titles, units):
    """Title -> unit; a title that several columns share (the detail table's species and mass
    compartment "BL") maps to the tuple of their units in column order."""
    shared = {}
    for title, unit in zip(titles, units):
        shared.setdefault(title, []).append(unit)
    return {title: found[0] if len(found) == 1 else tuple(found) for title, found in shared.items()}


class Result:
    """The tables of one run.

    main, detail: the main and detail tables (the .sim and .det CSV tables), one row per
        observation; attrs["units"] maps each title to its unit (a title that several columns
        share, such as the detail table's species and compartment "BL", to a tuple of them).
    criteria: in criteria runs (/K1../K3) the criteria table, one row per sample; else None.
    benchmarks: in criteria runs a dict: "acute" and "chronic" (µg/L; NaN where the sheet reads
        NA, None where the mode computes none), "acute_title", "chronic_title", "note",
        "exceedance_days"; empty without /Z or /ZD; None outside criteria runs.
    messages: the console lines about single observations, as (observation number, text).
    console: the rest of what the run printed (option lines, the benchmark listing).
    """

    def __init__(self, raw):
        rows = raw["rows"]
        self.main = _frame(raw["main"], rows)
        self.detail = _frame(raw["detail"], rows)
        self.messages = list(raw["messages"])
        self.console = raw["console"]
        self.criteria = None
        self.benchmarks = None
        if "criteria" in raw:
            self.criteria = _frame(raw["criteria"], rows)
            self.benchmarks = {}
            if raw["benchmarks"]:
                self.benchmarks = {"acute": None, "chronic": None}
                for kind, title, value in raw["benchmarks"]:
                    self.benchmarks[kind] = value
                    self.benchmarks[kind + "_title"] = title
                self.benchmarks["note"] = raw["benchmark_note"]
                self.benchmarks["exceedance_days"] = raw["exceedance_days"]

    def __repr__(self):
        kind = "criteria run" if self.criteria is not None else "run"
        return f"<tkx.Result: {kind} of {len(self.main)} observations, {len(self.messages)} messages>"


def read_observations(path, windows_layout=False):
    """The observation file as a DataFrame, one row per observation.

    The columns are the fields of its data lines, titled by its title line (plain layout) or as
    the front end titles them (windows_layout: T_F, Site, Sample, Temp., HA, pH, Cu, ...). Labels
    are str without their quotes and outer blanks; numbers are what the engine reads from the
    fields (a field without a leading number reads 0). A line the engine would refuse raises
    tkx.Error naming the file and line.
    """
    raw = _tkx.read_observations(os.fspath(path), bool(windows_layout))
    titles = raw["titles"]
    data = {}
    for i, labels in enumerate(raw["labels"]):
        data[i] = labels
    numbers = raw["numbers"]
    offset = len(raw["labels"])
    for j in range(numbers.shape[1]):
        data[offset + j] = numbers[:, j]
    frame = pd.DataFrame(data, index=pd.RangeIndex(numbers.shape[0]))
    frame.columns = titles
    frame.attrs["layout"] = "windows" if windows_layout else "plain"
    return frame


def _label_column(frame, position):
    column = frame.iloc[:, position]
    texts = column.astype(str).where(column.notna(), "")
    for bad, what in (('"', "a double quote"), ("\n", "a line break"), ("\r", "a line break")):
        hits = texts.str.contains(bad, regex=False)
        if hits.any():
            row = int(np.flatnonzero(hits.to_numpy())[0])
            raise Error(f'Row {row + 1}, column {frame.columns[position]!r}: a label cannot hold {what}.')
    return texts.tolist()


def _number_block(frame, first):
    block = frame.iloc[:, first:]
    numbers = np.empty(block.shape, dtype=np.float64)
    for j in range(block.shape[1]):
        column = block.iloc[:, j]
        if column.dtype == bool or not pd.api.types.is_numeric_dtype(column.dtype):
            values = pd.to_numeric(column, errors="coerce").to_numpy(dtype=np.float64)
        else:
            values = column.to_numpy(dtype=np.float64)
        bad = np.isnan(values)
        if bad.any():
            row = int(np.flatnonzero(bad)[0])
            raise Error(f"Row {row + 1}, column {block.columns[j]!r}: {column.iloc[row]!r} is not a number.")
        numbers[:, j] = values
    return numbers


def _rows(frame, options):
    windows = _tkx.windows_layout(options)
    layout = frame.attrs.get("layout")
    if layout is not None and (layout == "windows") != windows:
        if windows:
            raise Error("The observations are in the plain layout, but the options give /W.")
        raise Error("The observations are in the Windows layout (read with windows_layout=True); give /W.")
    labels = 3 if windows else 1
    if frame.shape[1] < labels:
        raise Error(f"The observations have {frame.shape[1]} columns; the layout starts with {labels} labels.")
    label_columns = [_label_column(frame, i) for i in range(labels)]
    return label_columns, _number_block(frame, labels), windows


class Model:
    """A parameter file (and the database file it names) read once; its runs share it.

    Raises tkx.Error with the engine's message (file, line) when the file cannot be read.
    """

    def __init__(self, parameter_file):
        self.parameter_file = os.fspath(parameter_file)
        self._definition = _tkx.read_definition(self.parameter_file)
        #: The reader's warnings (a file without [END], ...).
        self.warnings = list(self._definition.warnings)

    def run(self, observations, options="", workers=1):
        """Runs the observations and returns a tkx.Result.

        observations: an observation file's path, or a DataFrame of the shape read_observations
            returns (its columns taken in order: labels, temperature, humic share, components).
        options: the command line's option words ("/L /A4 /M", "/W /K1 /ZD365 /M"), except those
            that name files, output forms or worker counts (/O, /G, /B, /E2, /CONTINUE, /NOTES, /J).
        workers: threads computing the observations; the observations go in blocks of 256, each
            from the run's start-up state as the engine's /J<n> runs them, so the results do not
            depend on the count.
        """
        if isinstance(observations, pd.DataFrame):
            labels, numbers, windows = _rows(observations, options)
            raw = _tkx.run_rows(self._definition, labels, numbers, windows, options, int(workers))
        elif isinstance(observations, (str, os.PathLike)):
            raw = _tkx.run_file(self._definition, os.fspath(observations), options, int(workers))
        else:
            raise TypeError("observations must be a path or a DataFrame")
        return Result(raw)

    def __repr__(self):
        return f"tkx.Model({self.parameter_file!r})"


# The major ions of sea water at salinity 35 (mol/L), scaled by salinity / 35: Ca, Mg, Na, K,
# SO4, Cl, DIC, PO4; the front end's fixed values; the molar mass of copper (g/mol).
_IONS_AT_35 = (0.01002, 0.05148, 0.45712, 0.009951, 0.02752, 0.532, 0.001998, 0.00233)
_COPPER = 63.546
_INVALID = -999.0


def _find(frame, names, what):
    lookup = {str(column).strip().lower(): column for column in frame.columns}
    for name in names:
        if name in lookup:
            return lookup[name]
    if what is None:
        return None
    raise Error(f"The sea-water frame has no {what} column (one of: {', '.join(names)}).")


def _measured(frame, column, positive):
    values = pd.to_numeric(frame[column], errors="coerce").to_numpy(dtype=np.float64)
    valid = np.isfinite(values)
    if positive:
        valid &= values > 0
    return np.where(valid, values, _INVALID), valid


def seawater(frame):
    """The observations the front end writes for a grid of sea-water samples.

    frame holds a temperature (°C), pH, Cu (µg/L), DOC (mg/L) and salinity column (titled so,
    case-insensitive; "temp"/"temp." also do) and optionally "site" and "sample" labels. A row
    whose value is missing or not above 0 (any number for the temperature) gets -999 there and
    run flag F, so that the run reports it Incomplete, as the front end does. The result is in the
    Windows layout: run it with /W, e.g. Model(criteria_file).run(seawater(df), "/W /K1 /ZD365 /M").
    """
    temperature, t_ok = _measured(frame, _find(frame, ("temperature", "temp.", "temp"), "temperature"), False)
    ph, ph_ok = _measured(frame, _find(frame, ("ph",), "pH"), True)
    cu, cu_ok = _measured(frame, _find(frame, ("cu", "copper"), "Cu"), True)
    doc, doc_ok = _measured(frame, _find(frame, ("doc",), "DOC"), True)
    salinity, s_ok = _measured(frame, _find(frame, ("salinity", "sal"), "salinity"), True)
    rows = len(frame)

    def labels(names):
        column = _find(frame, names, None)
        if column is None:
            return np.full(rows, "", dtype=object)
        texts = frame[column].astype(str).where(frame[column].notna(), "").str.strip()
        return texts.to_numpy(dtype=object)

    def field(values):
        return _tkx.front_end_numbers(np.broadcast_to(np.asarray(values, dtype=np.float64), (rows,)))

    valid = t_ok & ph_ok & cu_ok & doc_ok & s_ok
    titles = _tkx.front_end_titles()
    columns = [np.where(valid, "T", "F").astype(object), labels(("site",)), labels(("sample",)),
               field(temperature), field(10.0), field(ph), field(cu * 1e-6 / _COPPER)]
    columns += [field(doc) for _ in range(4)]
    columns += [field(1e-10), field(1e-10)]
    columns += [field(salinity * ion / 35) for ion in _IONS_AT_35]
    columns += [field(1.78e-11)]
    result = pd.DataFrame(dict(enumerate(columns)), index=pd.RangeIndex(rows))
    result.columns = titles
    result.attrs["layout"] = "windows"
    return result
