#!/usr/bin/env python3
"""Checks the module order of docs/ARCHITECTURE.md ("The dependency rule") in the sources.

Fails (exit status 1, one line per fault) when
  - a file includes a header of a module its own module may not use (an include that runs
    upward or sideways), or a header of engine/testsupport/ outside a test;
  - a folder's library target (tkx_<module> in its CMakeLists.txt) links a module it may not
    use, or one that none of the folder's sources includes.

Usage: scripts/check_layering.py [ROOT]   (ROOT: the repository, by default this script's parent)
Only the standard library; the module table below is the one of docs/ARCHITECTURE.md.
"""

import pathlib
import re
import sys

# The modules each module may use (besides itself). base is the lowest: every engine module
# may use it, whether the folder exists yet or not.
ENGINE_ORDER = ["base", "chemsys", "console", "input", "reports", "solver", "toxicity", "criteria",
                "driver"]
MAY_USE = {
    "base": set(),
    "formats": set(),
    "chemsys": {"base", "formats"},
    "console": {"base"},
    "input": {"base", "chemsys", "formats"},
    "reports": {"base", "chemsys", "formats"},
    "solver": {"base", "chemsys", "console", "reports"},
    "toxicity": {"base", "chemsys", "solver", "console", "reports"},
    "criteria": {"base", "chemsys", "reports", "console", "formats"},
    "driver": {"base", "chemsys", "console", "input", "reports", "solver", "toxicity", "criteria",
               "formats"},
    # Tests only: may use anything, and nothing but a test may use it.
    "testsupport": {"base", "chemsys", "console", "input", "reports", "solver", "toxicity",
                    "criteria", "driver", "formats"},
    "frontend": {"formats"},
    # The fuzz targets use the engine's libraries as main does; nothing uses them.
    "fuzz": {"base", "chemsys", "console", "input", "reports", "solver", "toxicity", "criteria",
             "driver", "formats"},
}
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LINK = re.compile(r"target_link_libraries\s*\(\s*(\S+)([^)]*)\)", re.DOTALL)


def module_folders(root):
    """(module, folder) for every module folder that exists."""
    folders = []
    for module in MAY_USE:
        if module in ("formats", "frontend", "fuzz"):
            folder = root / module
        else:
            folder = root / "engine" / module
        if folder.is_dir():
            folders.append((module, folder))
    return folders


def is_test_source(path):
    name = path.name
    return ".test." in name or ".bench." in name or path.parent.name == "testsupport" and \
        path.parts[-3:-2] == ("frontend",)


def included_module(header):
    """The module a quoted include names by its first folder; None for a header of the same folder."""
    first = header.split("/", 1)[0]
    if "/" not in header:
        return None
    return first if first in MAY_USE else None


def check_includes(root, module, folder):
    faults = []
    for path in sorted(folder.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        test = is_test_source(path)
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            used = included_module(match.group(1))
            if used is None or used == module:
                continue
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path.relative_to(root)}:{line}"
            if used == "testsupport":
                if not test and module != "testsupport":
                    faults.append(f"{where}: includes {match.group(1)}, a test helper, outside a test")
                continue
            # A test or a benchmark executable of the engine may use any engine module.
            if test and module != "frontend" and used not in ("frontend", "fuzz"):
                continue
            if used not in MAY_USE[module]:
                faults.append(f"{where}: {module} includes {match.group(1)}, but {module} may use "
                              f"only {', '.join(sorted(MAY_USE[module])) or 'nothing'}")
    return faults


def used_modules(folder, module):
    """The modules the folder's library sources (not its tests) include."""
    used = set()
    for path in folder.rglob("*"):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file() or is_test_source(path):
            continue
        if module == "frontend" and path.parent.name in ("tools", "testsupport"):
            continue
        for match in INCLUDE.finditer(path.read_text(encoding="utf-8", errors="replace")):
            other = included_module(match.group(1))
            if other is not None and other != module:
                used.add(other)
    return used


def check_links(root, module, folder):
    cmake = folder / "CMakeLists.txt"
    if not cmake.is_file():
        return []
    faults = []
    target = f"tkx_{module}"
    used = used_modules(folder, module)
    text = cmake.read_text(encoding="utf-8")
    for match in LINK.finditer(text):
        if match.group(1) != target:
            continue
        where = f"{cmake.relative_to(root)}:{text.count(chr(10), 0, match.start()) + 1}"
        for word in match.group(2).split():
            if not word.startswith("tkx_"):
                continue
            linked = word[len("tkx_"):]
            if linked == "test_support":
                linked = "testsupport"
            if linked not in MAY_USE:
                continue
            if linked not in MAY_USE[module] or linked == "testsupport" and module != "testsupport":
                faults.append(f"{where}: {target} links {word}, which {module} may not use")
            elif linked not in used:
                faults.append(f"{where}: {target} links {word}, which no source of {module} includes")
    return faults


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    root = root.resolve()
    if not (root / "engine").is_dir():
        print(f"check_layering: {root} holds no engine/ folder", file=sys.stderr)
        return 2
    faults = []
    for module, folder in module_folders(root):
        faults += check_includes(root, module, folder)
        faults += check_links(root, module, folder)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layering: {len(faults)} fault(s) against the module order of docs/ARCHITECTURE.md")
        return 1
    print("check_layering: every include and link follows the module order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
