#!/usr/bin/env python3
"""The one-home check: a rule, a key and the device pointer's name are each written once.

A test written inline where a function answers it, a key spelt again under a local name, a second
name for a device pointer: each compiles, and each is one more place to mend when the rule, the
key or the type changes. This check reads the tree and names them:

  - Rules (RULES below): product code that spells out a rule which has a home function, in one of
    the shapes the rule takes inline, outside the home's own file. The unassigned drive and the
    cache array (an AttributeEquals of the drive or array type against the value, or the type's
    text compared to it): Schema::IsUnassignedDrive and Schema::IsCacheArray. The drive wildcard
    words (three or more of all, allunassigned, alldata, allspares compared in one expression, or
    listed in one brace): KVTSCL_PRIVATE::IsDriveWildcard.
  - Keys: a file-local constant (in a .cpp file) of product code whose text is a key
    (ATTR_NAME_UNIQUE_ID ...) that a key header declares (a KVT_*_KEY(KEY) line) where the file
    may include that header (the layer table of check-layers.py, its command-line narrowing and
    folder order): use the header's constant.
    A key two key headers declare in one namespace: it keeps one of them.
  - The device pointer: an alias of Common::shared_ptr<Core::Device> (using or typedef, or one of
    Core::DevicePtr), anywhere in the tree but VELDMOD/core/src/DevicePtr.h: Core::DevicePtr is
    its one name.

Reports "file:line: what, and where its home is"; exit status 0 when clean, 1 on a finding, 2 on a
usage error.

    python3 scripts/check-one-home.py [--root DIR]
"""

import argparse
import collections
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_layers",
                                               os.path.join(HERE, "check-layers.py"))
layers_check = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layers_check)

ALIAS_HOME = "projects/VELDMOD/core/src/DevicePtr.h"


def _type_test(name, value):
    """The inline shapes of a test that attribute name holds value."""
    quoted_name, quoted_value = f'"?{name}"?', f'"?{value}"?'
    return Shapes(value, [
        re.compile(rf"\bAttributeEquals\(\s*{quoted_name}\s*,\s*{quoted_value}\s*\)"),
        re.compile(rf"\bGetAttributeString\(\s*{quoted_name}\s*\)\s*[!=]=\s*{quoted_value}\b"),
    ])


class Shapes(list):
    """The patterns of a rule's inline shapes; needle is a text each of them holds."""

    def __init__(self, needle, patterns):
        super().__init__(patterns)
        self.needle = needle


# (what, home function, the file that holds it, the inline shapes).
RULES = [
    ("the unassigned-drive test", "Schema::IsUnassignedDrive",
     "projects/STORAGEMOD/schema/src/common/SchemaSearch.cpp",
     _type_test("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED")),
    ("the cache-array test", "Schema::IsCacheArray",
     "projects/STORAGEMOD/schema/src/common/SchemaSearch.cpp",
     _type_test("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE")),
]
WILDCARDS = ("all", "allunassigned", "alldata", "allspares")
WILDCARD_HOME = ("KVTSCL_PRIVATE::IsDriveWildcard", "projects/LIBKVTSCL/src/perform/DriveLists.cpp")
WILDCARD_WORD = re.compile(r'"(%s)"' % "|".join(WILDCARDS))

KEY_MACRO = re.compile(r"^[ \t]*KVT_\w+_KEY\(\s*([A-Z][A-Z0-9_]+)\s*\)", re.M)
KEY_CONSTANT = re.compile(
    r"^[ \t]*(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+(?:const\s+)?char(?:\s+const)?\s*"
    r"(?:\*\s*(?:const\s+)?)?(\w+)\s*(?:\[\])?\s*=\s*\"([A-Z][A-Z0-9_]+)\"\s*;", re.M)

_DEVICE = r"(?:const\s+)?(?:::)?(?:Core::)?Device\s*"
_POINTER = rf"(?:(?:::)?Common::|std::)?shared_ptr<\s*{_DEVICE}>|(?:::)?Core::DevicePtr\b"
DEVICE_ALIASES = [
    re.compile(rf"\busing\s+(\w+)\s*=\s*(?:const\s+)?(?:{_POINTER})\s*;"),
    re.compile(rf"\btypedef\s+(?:const\s+)?(?:{_POINTER})\s+(\w+)\s*;"),
]


_COMMENT_OR_TEXT = re.compile(
    r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip_comments(text):
    """text with // and /* */ comments blanked (newlines kept), strings left as they are."""
    def blank(m):
        part = m.group(0)
        if part[0] in "\"'":
            return part
        return re.sub(r"[^\n]", " ", part)
    return _COMMENT_OR_TEXT.sub(blank, text)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def namespace_at(text, offset):
    """The named namespaces open at offset (clang-format's "}  // namespace X" closes one)."""
    stack = []
    for m in re.finditer(r"^namespace\s*([\w:]*)\s*\{|^\}\s*//\s*namespace", text[:offset], re.M):
        if m.group(0).startswith("namespace"):
            stack.append(m.group(1))
        elif stack:
            stack.pop()
    return "::".join(n for n in stack if n)


def key_homes(root, layers, files):
    """key -> [(header, namespace, line)] of every KVT_*_KEY line in the product headers."""
    homes = collections.defaultdict(list)
    for path in files:
        if not path.endswith(".h") or not layers_check.is_product(layers.module_of(path), path):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            text = stream.read()
        for m in KEY_MACRO.finditer(text):
            homes[m.group(1)].append((path, namespace_at(text, m.start()), line_of(text, m.start())))
    return homes


def second_homes(layers, homes):
    """A key two headers declare in one namespace: two places to mend, and two definitions once
    a file or a unity batch reaches both. The home named is the one in the lowest layer."""
    def depth(place):
        return len(layers.closure([layers.module_of(place[0])])), place

    problems = []
    for key, places in sorted(homes.items()):
        first = {}
        for header, namespace, line in sorted(places, key=depth):
            home = first.setdefault(namespace, (header, line))
            if home[0] != header:
                problems.append(f"{header}:{line}: {key} declared again: its home is "
                                f"{home[0]}:{home[1]}; keep one, in the lowest layer its users "
                                "reach")
    return problems


def may_include(layers, path, header):
    folder, theirs = layers.module_of(path), layers.module_of(header)
    if not folder or theirs not in layers.closure([folder]):
        return False
    return not layers_check.narrowed(path, header) and not layers_check.folder_order_problem(
        path, header)


def wildcard_problems(code):
    """(offset, words) of each expression comparing to, or brace listing, three wildcard words."""
    found = []
    # An expression: the text between two of ; { } (a brace list is its own piece).
    for piece in re.finditer(r"[^;{}]+", code):
        text = piece.group(0)
        compared = set(re.findall(r'[!=]=\s*"(%s)"' % "|".join(WILDCARDS), text))
        compared |= set(re.findall(r'"(%s)"\s*[!=]=' % "|".join(WILDCARDS), text))
        if len(compared) >= 3:
            found.append((piece.start(), compared))
    for brace in re.finditer(r"\{([^{};]*)\}", code):
        words = set(WILDCARD_WORD.findall(brace.group(1)))
        if len(words) >= 3:
            found.append((brace.start(), words))
    return found


def check_file(root, layers, homes, path, text):
    problems = []
    folder = layers.module_of(path)
    product = folder is not None and layers_check.is_product(folder, path)
    code = strip_comments(text)
    if path != ALIAS_HOME:
        for pattern in DEVICE_ALIASES if "Device" in code else ():
            for m in pattern.finditer(code):
                if "Core::" not in m.group(0) and not path.startswith("projects/VELDMOD/"):
                    continue  # a Device of another namespace (the simulator's)
                problems.append(f"{path}:{line_of(code, m.start())}: {m.group(1)} names the "
                                f"device pointer again: use Core::DevicePtr ({ALIAS_HOME})")
    if not product:
        return problems
    return sorted(problems + product_problems(layers, homes, path, code), key=_line_key)


def _line_key(problem):
    return int(problem.split(":")[1])


def product_problems(layers, homes, path, code):
    """The copies of rules and keys in product file path, whose text without comments is code."""
    problems = []
    for what, home, home_file, shapes in RULES:
        if path == home_file or shapes.needle not in code:
            continue
        for shape in shapes:
            for m in shape.finditer(code):
                problems.append(f"{path}:{line_of(code, m.start())}: {what} written inline: "
                                f"call {home} ({home_file})")
    if path != WILDCARD_HOME[1] and '"all' in code:
        for offset, words in wildcard_problems(code):
            listed = ", ".join(sorted(words))
            problems.append(f"{path}:{line_of(code, offset)}: the drive wildcard words ({listed}) "
                            f"written inline: call {WILDCARD_HOME[0]} ({WILDCARD_HOME[1]})")
    for m in KEY_CONSTANT.finditer(code) if path.endswith(".cpp") else ():
        name, key = m.group(1), m.group(2)
        usable = [h for h, *_ in homes.get(key, ()) if h != path and may_include(layers, path, h)]
        if usable:
            problems.append(f"{path}:{line_of(code, m.start())}: {name} copies the key {key}: "
                            f"use {key} of {usable[0]}")
    return problems


def check(root):
    layers = layers_check.read_layers(os.path.join(root, "cmake", "layers.txt"))
    files = [p for p in layers_check.source_files(root)
             if p.endswith((".h", ".cpp")) and "node_modules" not in p.split("/")]
    homes = key_homes(root, layers, files)
    problems = list(layers.errors) + second_homes(layers, homes)
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            problems += check_file(root, layers, homes, path, stream.read())
    return len(files), problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(HERE))
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.root, "cmake", "layers.txt")):
        print(f"check-one-home: no cmake/layers.txt below {args.root}", file=sys.stderr)
        return 2
    checked, problems = check(args.root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} copies of a rule, a key or the device pointer's name: "
              "use the one home each names", file=sys.stderr)
        return 1
    print(f"check-one-home: {checked} files write each rule, key and the device pointer once")
    return 0


if __name__ == "__main__":
    sys.exit(main())
