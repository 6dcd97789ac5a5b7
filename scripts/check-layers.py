#!/usr/bin/env python3
"""The layer check: every #include of a C++ file of the tree must point down the layer table.

Reads cmake/layers.txt (the same table the build makes its include trees from) and reports, as
"file:line: why", each include of
  - a module that is not beneath the including file's module (an upward or sideways include);
  - sim/ or a tests/ folder from product code (anything outside sim/, bench/ and tests/ folders);
  - a module header from a file outside every listed folder.
It also names each use, in product code, of another module's private namespace (`KVTSAL_PRIVATE`
and the others of PRIVATE_OWNERS; a module reaches another only through its public calls), and
refuses a table in which a folder builds on one not listed above it (a module's tests may build on
any listed folder), or a product module builds on sim/. Last, the command-line engine's product
code includes nothing of the command objects or the operating-system interface beyond their key
headers (NARROW_BASES): its writes and reads are operations, and it sends no device command itself.
Inside a module with FOLDER_ORDERS, a product file includes only its own folder and those listed
before it, and lies in a listed folder. Exit status 0 when clean, 1 on a violation, 2 on a usage
error.

    python3 scripts/check-layers.py [--root DIR] [--layers FILE]
"""

import argparse
import os
import re
import sys

# Folders that are not product code besides every tests/ folder: the simulator and the benchmarks.
NOT_PRODUCT = ("sim", "bench")
SIM = "sim"
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The modules' private namespaces and the folder of each: only that folder's product code names it.
PRIVATE_OWNERS = {
    "KVTCLIENT_PRIVATE": "projects/LIBKVTCLIENT",
    "KVTSAL_PRIVATE": "browser",
    "KVTSCL_PRIVATE": "projects/LIBKVTSCL",
    "KVTSDL_PRIVATE": "projects/LIBKVTSDL",
}
# Product code of a folder that may include only a few headers of some folders beneath it, though
# the layer table lets it reach them all: (including folder, folders narrowed, the headers allowed).
# The command line performs operations and sends no device command of its own; attribute keys and
# codes are all it takes from beneath the operations.
NARROW_BASES = [
    (
        "projects/LIBKVTSCL",
        ("projects/COMMANDMOD", "projects/SYSMOD"),
        {"projects/COMMANDMOD/core/src/CommandAttributeKeys.h"},
    ),
]
# The folders of one module's product code, lowest first: a file includes headers of its own folder
# and of those before it only, and a folder missing from its list is refused (a new folder takes its
# place in the order). The command line: the texts; the printer, containers, conversions and error
# state the operations print through; the perform objects; the parser, grammar, context and target
# resolution; the create command; the show; the handlers, each group on those before it; and last
# the verbs that reach every folder (the verb table's handlers, show's dispatch, the help records).
FOLDER_ORDERS = {
    "projects/LIBKVTSCL/src": (
        "text",
        "base",
        "perform",
        "core",
        "create",
        "show",
        "config",
        "encryption",
        "modify",
        "dispatch",
    ),
}
# A private namespace named: qualified ("X_PRIVATE::"), opened or used ("namespace X_PRIVATE").
PRIVATE_USE = re.compile(r"\bnamespace\s+([A-Z][A-Z0-9]*_PRIVATE)\b|\b([A-Z][A-Z0-9]*_PRIVATE)\s*::")


class Layers:
    def __init__(self):
        self.order = []  # folders, lowest first
        self.bases = {}  # folder -> folders it builds on
        self.test_bases = {}  # folder -> what its tests build on besides
        self.all_tests = []  # what every module's tests build on
        self.errors = []

    def closure(self, roots):
        seen, todo = set(), list(roots)
        while todo:
            f = todo.pop()
            if f in seen:
                continue
            seen.add(f)
            todo.extend(self.bases.get(f, ()))
        return seen

    def module_of(self, path):
        """The listed folder holding `path` (a path relative to the root), or None."""
        best = None
        for f in self.order:
            if path == f or path.startswith(f + "/"):
                if best is None or len(f) > len(best):
                    best = f
        return best


def is_product(folder, path):
    return folder not in NOT_PRODUCT and "tests" not in path.split("/")


def read_layers(path):
    layers = Layers()
    pending_tests = []
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            folder, bases, test_bases = words[0], [], []
            into = bases
            for w in words[1:]:
                if w == "tests:":
                    into = test_bases
                else:
                    into.append(w)
            where = f"{path}:{number}"
            if folder == "tests:":
                layers.all_tests = bases
                continue
            if folder in layers.bases:
                layers.errors.append(f"{where}: {folder} is listed twice")
            for b in bases:
                if b not in layers.bases:
                    layers.errors.append(f"{where}: {folder} builds on {b}, not listed above it")
            # A module's tests may drive it through a layer above it: listed anywhere.
            pending_tests.extend((where, folder, b) for b in test_bases)
            for other in layers.order:
                if folder.startswith(other + "/") or other.startswith(folder + "/"):
                    layers.errors.append(f"{where}: {folder} and {other} nest")
            layers.order.append(folder)
            layers.bases[folder] = bases
            layers.test_bases[folder] = test_bases
    for where, folder, b in pending_tests:
        if b not in layers.bases:
            layers.errors.append(f"{where}: the tests of {folder} build on {b}, which is not listed")
    for b in layers.all_tests:
        if b not in layers.bases:
            layers.errors.append(f"{path}: every module's tests build on {b}, which is not listed")
    for folder in layers.order:
        if is_product(folder, folder) and SIM in layers.closure([folder]):
            layers.errors.append(f"{path}: {folder} is product code and builds on {SIM}/")
    return layers


def source_files(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = sorted(
            d
            for d in dirs
            if not d.startswith(".") and not (rel_top == "." and d.startswith("build"))
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")


def resolve(root, layers, including, text, quoted):
    """The root-relative path an include names when it names a file of a listed folder."""
    if quoted:
        # The compiler looks beside the including file first.
        beside = os.path.normpath(os.path.join(os.path.dirname(including), text))
        if not beside.startswith("..") and os.path.isfile(os.path.join(root, beside)):
            beside = beside.replace(os.sep, "/")
            return beside if layers.module_of(beside) else None
    # Then below projects/ and the root, as the include trees do.
    for prefix in ("projects/", ""):
        candidate = os.path.normpath(prefix + text).replace(os.sep, "/")
        if not candidate.startswith("..") and layers.module_of(candidate):
            return candidate
    return None


def narrowed(path, target):
    """Why product file `path` may not include `target` though the table allows it, or None."""
    for folder, bases, allowed in NARROW_BASES:
        if not path.startswith(folder + "/"):
            continue
        for base in bases:
            if target.startswith(base + "/") and target not in allowed:
                keys = ", ".join(sorted(allowed))
                return (
                    f"{folder} takes only the key headers ({keys}) of {base}: "
                    "perform an operation instead"
                )
    return None


def ordered_folder(path):
    """(top, order, the folder of `path` under top) for a file of a module with a folder order."""
    for top, order in FOLDER_ORDERS.items():
        if path.startswith(top + "/"):
            rest = path[len(top) + 1 :].split("/")
            return top, order, rest[0] if len(rest) > 1 else None
    return None


def folder_order_problem(path, target):
    """Why product file `path` may not include `target`, both of one ordered module, or None."""
    mine, theirs = ordered_folder(path), ordered_folder(target)
    if not mine or not theirs or mine[0] != theirs[0]:
        return None
    top, order, folder = mine
    their = theirs[2]
    if folder not in order or their not in order:
        return None  # named once for the file itself
    if order.index(their) > order.index(folder):
        return f"{top}/{their} is above {top}/{folder} in FOLDER_ORDERS of check-layers.py (upward)"
    return None


def check_file(root, layers, path, lines):
    """The problems of file `path` (root-relative) of the tree at `root`, whose text is `lines`."""
    problems = []
    folder = layers.module_of(path)
    allowed = set()
    if folder:
        roots = [folder]
        if path.startswith(folder + "/tests/"):
            roots += layers.test_bases[folder] + layers.all_tests
        allowed = layers.closure(roots)
    product = is_product(folder, path)
    placed = ordered_folder(path)
    if product and placed and placed[2] not in placed[1]:
        problems.append(
            f"{path}: lies in no folder of {placed[0]}'s FOLDER_ORDERS in check-layers.py"
        )
    for number, line in enumerate(lines, 1):
        if product and folder:
            code = line.split("//", 1)[0]
            for opened, qualified in PRIVATE_USE.findall(code):
                name = opened or qualified
                owner = PRIVATE_OWNERS.get(name)
                if owner is None:
                    problems.append(
                        f"{path}:{number}: uses {name}, which PRIVATE_OWNERS of "
                        "check-layers.py gives no module"
                    )
                elif owner != folder:
                    problems.append(
                        f"{path}:{number}: uses {name}, the private namespace of {owner}: "
                        "call its public functions"
                    )
        m = INCLUDE.match(line)
        if not m:
            continue
        target = resolve(root, layers, path, m.group(2), m.group(1) == '"')
        if target is None:
            continue
        tfolder = layers.module_of(target)
        where = f"{path}:{number}: includes {m.group(2)}"
        if folder is None:
            problems.append(f"{where}, but {path} lies in no folder of the layer table")
        elif product and tfolder == SIM:
            problems.append(f"{where}: product code never includes the simulator")
        elif product and "tests" in target.split("/"):
            problems.append(f"{where}: product code never includes test code")
        elif tfolder not in allowed:
            way = "upward" if folder in layers.closure([tfolder]) else "sideways"
            problems.append(f"{where}: {tfolder} is not beneath {folder} ({way})")
        elif product and (why := narrowed(path, target)):
            problems.append(f"{where}: {why}")
        elif product and (why := folder_order_problem(path, target)):
            problems.append(f"{where}: {why}")
    return problems


def check(root, layers):
    problems = list(layers.errors)
    checked = 0
    for path in source_files(root):
        checked += 1
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            problems += check_file(root, layers, path, stream)
    return checked, problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks that includes follow the layer table.")
    parser.add_argument("--root", default=os.path.dirname(here), help="the tree to check")
    parser.add_argument("--layers", help="the layer table (default: ROOT/cmake/layers.txt)")
    args = parser.parse_args()
    table = args.layers or os.path.join(args.root, "cmake", "layers.txt")
    if not os.path.isfile(table):
        print(f"check-layers: no layer table at {table}", file=sys.stderr)
        return 2
    checked, problems = check(args.root, read_layers(table))
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} violation(s) of {table}", file=sys.stderr)
        return 1
    print(f"check-layers: {checked} files follow the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
