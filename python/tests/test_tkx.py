"""The tkx package against the engine's own files: the tables of Model.run are those tkx_239
writes with /O2 (and, in criteria runs, its criteria sheet), cell for cell."""

import os
import shutil
import struct
import subprocess
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import tkx

ENGINE = os.environ["TKX_ENGINE"]
MODEL = os.environ["TKX_MODEL_DIR"]
SCRIPTS = os.path.join(os.path.dirname(MODEL), "scripts")
MYTILUS = os.path.join(MODEL, "TKX_4ligand_M-edulis_SMAV_2012-06-06.dat")
CRITERIA = os.path.join(MODEL, "Cu_Saltwater_ORQ_WQC_2016-06-29.dat")
HUMIC = os.path.join(MODEL, "TKX_humic_M-edulis_seawater.dat")

# parameter file, observation file, options
RUNS = {
    "speciation": (MYTILUS, "seawater_samples.tkx", "/W /M"),
    "searches": (MYTILUS, "seawater_samples.tkx", "/W /A4 /M /L"),
    "plain layout": (MYTILUS, "seawater_samples.txt", "/M /L"),
    "organic matter": (HUMIC, "seawater_humic_samples.txt", "/M"),
    "criteria": (CRITERIA, "criteria_samples.tkx", "/W /K1 /ZD365 /M"),
    "criteria, medians": (CRITERIA, "criteria_samples.tkx", "/W /K1 /KMEDIAN /ZD365 /M"),
}


def label(text):
    text = str(text)
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    return text.strip()


def read_csv_table(path):
    """A CSV table of the engine: titles, units, then the rows (empty fields are NA)."""
    titles_units = pd.read_csv(path, header=None, nrows=2, dtype=str, keep_default_na=False)
    data = pd.read_csv(path, header=None, skiprows=2, keep_default_na=False, na_values=[""], dtype=object)
    return list(titles_units.iloc[0]), list(titles_units.iloc[1]), data


def read_biff2(path):
    """The cells of a BIFF2 sheet: {(row, col): number or text}, 1-based."""
    cells = {}
    data = open(path, "rb").read()
    at = 0
    while at + 4 <= len(data):
        kind, length = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + length]
        at += 4 + length
        if kind in (2, 3, 4):
            row, col = struct.unpack_from("<HH", body, 0)
            if kind == 2:
                value = struct.unpack_from("<H", body, 7)[0]
            elif kind == 3:
                value = struct.unpack_from("<d", body, 7)[0]
            else:
                value = body[8:8 + body[7]].decode("cp1252")
            cells[(row + 1, col + 1)] = value
        if kind == 0x0A:
            break
    return cells


def engine_run(tmp_path, param, observations, options):
    """The engine's run with /O2 in a scratch folder; the base name of its files."""
    copy = tmp_path / observations
    shutil.copy(os.path.join(MODEL, observations), copy)
    subprocess.run([ENGINE, param, str(copy), *options.split(), "/O2", "/QQ"], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)
    return str(copy.with_suffix(""))


def assert_table_matches_csv(frame, path):
    titles, units, data = read_csv_table(path)
    assert list(frame.columns) == titles
    assert frame.attrs["units"] == tkx._units(titles, units)
    assert len(frame) == len(data)
    for j, title in enumerate(titles):
        ours = frame.iloc[:, j]
        theirs = data.iloc[:, j]
        if ours.dtype == object:
            assert list(ours) == [label(t) for t in theirs.fillna("")], title
        else:
            expected = theirs.astype(float).to_numpy()
            np.testing.assert_array_equal(ours.to_numpy(), expected, err_msg=title)


def assert_frames_equal(a, b):
    pd.testing.assert_frame_equal(a, b, check_exact=True)
    assert a.attrs == b.attrs


@pytest.mark.parametrize("name", RUNS)
def test_tables_are_the_engines_csv_tables(tmp_path, name):
    param, observations, options = RUNS[name]
    result = tkx.Model(param).run(os.path.join(MODEL, observations), options)
    base = engine_run(tmp_path, param, observations, options)
    assert_table_matches_csv(result.main, base + ".sim.csv")
    assert_table_matches_csv(result.detail, base + ".det.csv")
    if "/K" not in options:
        assert result.criteria is None and result.benchmarks is None
        return
    # The criteria table and the benchmarks as the criteria sheet holds them.
    sheet = read_biff2(base + ".wqc.xls")
    criteria = result.criteria
    assert list(criteria.columns) == [sheet[(10, c)] for c in range(1, criteria.shape[1] + 1)]
    for r in range(len(criteria)):
        for c in range(criteria.shape[1]):
            cell = sheet[(12 + r, c + 1)]
            ours = criteria.iloc[r, c]
            if cell == "NA":
                assert np.isnan(ours)
            elif isinstance(cell, str):
                assert ours == label(cell)
            else:
                assert ours == cell, (r, criteria.columns[c])
    assert criteria["Censored Flag"].dtype == np.int64
    assert result.benchmarks["acute"] == sheet[(7, 4)]
    assert result.benchmarks["chronic"] == sheet[(7, 5)]
    assert result.benchmarks["acute_title"] == sheet[(5, 4)]
    assert result.benchmarks["note"] == sheet[(8, 4)]
    assert result.benchmarks["exceedance_days"] == 365


def test_a_frame_runs_as_its_file_does():
    for path, windows, options in ((os.path.join(MODEL, "seawater_samples.tkx"), True, "/W /A4 /M /L"),
                                   (os.path.join(MODEL, "seawater_samples.txt"), False, "/M /L")):
        model = tkx.Model(MYTILUS)
        frame = tkx.read_observations(path, windows_layout=windows)
        from_frame = model.run(frame, options)
        from_file = model.run(path, options)
        assert_frames_equal(from_frame.main, from_file.main)
        assert_frames_equal(from_frame.detail, from_file.detail)
        assert from_frame.messages == from_file.messages


def test_read_observations_titles_and_labels():
    windows = tkx.read_observations(os.path.join(MODEL, "seawater_samples.tkx"), windows_layout=True)
    assert list(windows.columns[:7]) == ["T_F", "Site", "Sample", "Temp.", "HA", "pH", "Cu"]
    assert windows.shape == (6, 22)
    assert windows["Site"][0] == "Bothnian Sea" and windows["T_F"][0] == "T"
    assert windows["pH"].dtype == np.float64 and windows["pH"][0] == 7.5
    plain = tkx.read_observations(os.path.join(MODEL, "seawater_samples.txt"))
    assert list(plain.columns[:5]) == ["Sample", "Temp", "HA", "pH", "Cu"]
    assert plain["Cu"][0] == 1.25893e-08


def generated(tmp_path, count, toxic_every):
    path = tmp_path / "generated.txt"
    subprocess.run([sys.executable, os.path.join(SCRIPTS, "gen_samples.py"), str(count), str(path),
                    "--toxic-every", str(toxic_every)], check=True)
    return path


def test_workers_give_the_tables_of_the_engines_parallel_run(tmp_path):
    path = generated(tmp_path, 700, 5)
    model = tkx.Model(MYTILUS)
    one = model.run(path, "/M /A4", workers=1)
    three = model.run(path, "/M /A4", workers=3)
    assert_frames_equal(one.main, three.main)
    assert_frames_equal(one.detail, three.detail)
    assert one.messages == three.messages
    subprocess.run([ENGINE, MYTILUS, str(path), "/M", "/A4", "/O2", "/QQ", "/J2"], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)
    assert_table_matches_csv(one.main, str(tmp_path / "generated.sim.csv"))
    assert_table_matches_csv(one.detail, str(tmp_path / "generated.det.csv"))


def test_threads_run_models_side_by_side(tmp_path):
    path = generated(tmp_path, 300, 3)
    model = tkx.Model(MYTILUS)
    alone = model.run(path, "/M")
    results = [None] * 4

    def run(i):
        results[i] = model.run(path, "/M") if i % 2 else tkx.Model(MYTILUS).run(tkx.read_observations(path), "/M")

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for result in results:
        assert_frames_equal(result.main, alone.main)


def test_values_no_water_can_have_make_an_incomplete_row():
    frame = tkx.read_observations(os.path.join(MODEL, "seawater_samples.tkx"), windows_layout=True)
    frame.loc[2, "pH"] = 15.0
    frame.loc[4, "Temp."] = np.inf
    result = tkx.Model(MYTILUS).run(frame, "/W /M /L")
    assert list(result.main["Mode"])[2] == "Incomplete" and list(result.main["Mode"])[4] == "Incomplete"
    assert np.isnan(result.main["Dis. Cu"][2])
    numbers = [number for number, _text in result.messages]
    assert 3 in numbers and 5 in numbers
    text = dict(result.messages)[3]
    assert "line 3, field 6 (pH): 15 is outside 0 to 14" in text


@pytest.mark.parametrize("change, options, words", [
    (lambda f: f.drop(columns=f.columns[-3:]), "/W /M", ["19 columns", "need 22", "column 20 (component CO3) is missing"]),
    (lambda f: f.assign(pH=f["pH"].astype(object).where(f.index != 1, "eight")), "/W /M",
     ["Row 2", "'pH'", "'eight' is not a number"]),
    (lambda f: f.assign(Cu=f["Cu"].where(f.index != 3, np.nan)), "/W /M", ["Row 4", "'Cu'", "not a number"]),
    (lambda f: f.assign(Site=f["Site"].where(f.index != 0, 'say "hi"')), "/W /M", ["Row 1", "double quote"]),
    (lambda f: f, "/W /M /O3", ["/O3"]),
    (lambda f: f, "/W /M /J4", ["/J4"]),
    (lambda f: f, "/W /X", ["Unknown option /X."]),
    (lambda f: f, "/M", ["Windows layout", "/W"]),
])
def test_bad_observations_and_options_raise_the_engines_error(change, options, words):
    frame = change(tkx.read_observations(os.path.join(MODEL, "seawater_samples.tkx"), windows_layout=True))
    with pytest.raises(tkx.Error) as raised:
        tkx.Model(MYTILUS).run(frame, options)
    for word in words:
        assert word in str(raised.value)


def test_a_bad_parameter_file_raises_naming_file_and_line(tmp_path):
    bad = tmp_path / "bad.dat"
    bad.write_text("this is no parameter file\n")
    with pytest.raises(tkx.Error) as raised:
        tkx.Model(bad)
    assert str(bad) in str(raised.value)
    with pytest.raises(tkx.Error) as raised:
        tkx.Model(tmp_path / "missing.dat")
    assert "missing.dat" in str(raised.value)
    with pytest.raises(tkx.Error) as raised:
        tkx.read_observations(tmp_path / "missing.txt")
    assert "missing.txt" in str(raised.value)


def test_a_line_the_engine_refuses_raises_naming_file_and_line(tmp_path):
    text = open(os.path.join(MODEL, "seawater_samples.txt")).read().splitlines()
    text[4] = "Short 10 10 7.5"
    path = tmp_path / "short.txt"
    path.write_text("\n".join(text) + "\n")
    for call in (lambda: tkx.read_observations(path), lambda: tkx.Model(MYTILUS).run(path, "/M")):
        with pytest.raises(tkx.Error) as raised:
            call()
        assert "Too few data fields in input file ( 4)." in str(raised.value)
        assert f"in {path}, line 5" in str(raised.value)


def test_seawater_gives_the_front_ends_observations():
    frame = pd.DataFrame({"Site": ["Bay", "Bay"], "Sample": ["A", "B"], "Temperature": [15.0, 12.0],
                          "pH": [8.1, -1.0], "Cu": [1.0, 2.0], "DOC": [1.2, 1.0], "Salinity": [35.0, 30.0]})
    observations = tkx.seawater(frame)
    assert list(observations.columns) == ["T_F", "Site", "Sample", "Temp.", "HA", "pH", "Cu", "DOC1", "DOC2",
                                          "DOC3", "DOC4", "Al", "FeIII", "Ca", "Mg", "Na", "K", "SO4", "Cl",
                                          "DIC", "PO4", "BL2"]
    first = observations.iloc[0]
    assert first["T_F"] == "T" and first["Site"] == "Bay"
    # The front end writes 1 µg/L of copper as 1.5736632E-008 mol/L and Na at salinity 35 as 0.4571.
    assert first["Cu"] == 1.5736632e-08 and first["Na"] == 0.4571 and first["HA"] == 10.0
    second = observations.iloc[1]
    assert second["T_F"] == "F" and second["pH"] == -999.0
    result = tkx.Model(CRITERIA).run(observations, "/W /K1 /ZD365 /M")
    assert list(result.main["Mode"]) == ["Toxicity", "Incomplete"]
    assert np.isnan(result.criteria["CMC"][1]) and result.criteria["CMC"][0] > 0
