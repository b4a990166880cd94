#!/usr/bin/env python3
"""Tests of scripts/check_layering.py: the tree as it is passes; a copy of it with one planted
fault (an upward include, a test helper in a library, a link the module may not use, a link no
source uses, the front end reaching into the engine) fails naming the file."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parent.parent
CHECKER = REPO / "scripts" / "check_layering.py"


def copy_sources(target):
    """The sources and CMake files of the module folders, as the checker reads them."""
    for top in ("engine", "formats", "frontend", "fuzz"):
        for path in (REPO / top).rglob("*"):
            if path.is_file() and (path.suffix in (".h", ".cpp") or path.name == "CMakeLists.txt"):
                if "build" in path.relative_to(REPO).parts:
                    continue
                destination = target / path.relative_to(REPO)
                destination.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(path, destination)


def run_checker(root):
    return subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)


class CheckLayering(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.scratch.name)
        copy_sources(self.root)

    def tearDown(self):
        self.scratch.cleanup()

    def plant(self, relative, text, after=None):
        path = self.root / relative
        content = path.read_text(encoding="utf-8")
        if after is None:
            content = text + content
        else:
            self.assertIn(after, content)
            content = content.replace(after, after + text, 1)
        path.write_text(content, encoding="utf-8")

    def test_the_tree_passes(self):
        result = run_checker(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_base_module_is_below_everything_even_before_it_exists(self):
        self.plant("engine/chemsys/Text.h", '#include "base/Outcome.h"\n')
        self.plant("engine/solver/Veska.cpp", '#include "base/Outcome.h"\n')
        result = run_checker(self.root)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_planted_faults_fail_naming_the_file(self):
        cases = [
            ("an upward include", "engine/chemsys/Text.h", '#include "driver/Run.h"\n', None,
             "engine/chemsys/Text.h:1"),
            ("a sideways include", "engine/input/ObservationFile.cpp", '#include "solver/Veska.h"\n', None,
             "engine/input/ObservationFile.cpp:1"),
            ("the formats reaching into the engine", "formats/Csv.cpp", '#include "chemsys/Text.h"\n', None,
             "formats/Csv.cpp:1"),
            ("the front end reaching into the engine", "frontend/GridModel.cpp",
             '#include "reports/NumberText.h"\n', None, "frontend/GridModel.cpp:1"),
            ("a test helper in a library", "engine/reports/TextTables.cpp",
             '#include "testsupport/ScratchDir.h"\n', None, "engine/reports/TextTables.cpp:1"),
            ("a link the module may not use", "engine/input/CMakeLists.txt", " tkx_driver",
             "tkx_chemsys", "links tkx_driver"),
            ("a link no source uses", "engine/reports/CMakeLists.txt", " tkx_console",
             "tkx_formats", "links tkx_console"),
        ]
        for name, relative, text, after, expected in cases:
            with self.subTest(name):
                copy_sources(self.root)
                self.plant(relative, text, after)
                result = run_checker(self.root)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    unittest.main()
