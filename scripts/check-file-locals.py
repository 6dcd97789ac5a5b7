#!/usr/bin/env python3
"""The file-local name check: no two files of one target hold a file-local helper of one name.

CI compiles each target in unity batches, where up to 64 .cpp files of a target become one: their
file-local names meet. Two helpers of one name then clash, or, sitting in different namespaces,
compile today and keep two versions of one thing that drift apart. This check reads the tree and
names every such pair, batch or no batch:

  - A target is the library a module folder's CMakeLists builds with kvt_module() (every .cpp
    below its src/ and inc/) or that module's test executable (every .cpp below its tests/).
  - A file-local helper is a function, constant, variable, class, struct, union or enum declared
    at the start of a line (clang-format leaves namespace-scope declarations there) inside an
    anonymous namespace, or a function or variable declared `static` there outside one.
    A line that calls a function-like macro the file itself defines, with a name as its first
    argument, declares that name too (a file's own accessor macros).
  - A name held by two or more files of one target is reported with every file and line; a name
    may come back in one file (an overload, a declaration before its definition).
  - So is a file-local constant, variable or type whose name a header of the target declares at
    namespace scope as a constant, variable or type: where a batch holds the header, the two meet
    and the name is ambiguous. (A function may share a header function's name: it overloads.)

Give the helper a file-specific name, or put the one that several files need into a header once.
Reports "NAME: file:line, file:line ..."; exit status 0 when clean, 1 on a finding, 2 on a usage
error.

    python3 scripts/check-file-locals.py [--root DIR]
"""

import argparse
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_includes",
                                               os.path.join(HERE, "check-includes.py"))
_includes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_includes)
strip_comments_and_strings = _includes.strip_comments_and_strings

SKIP_DIRS = {"build", "node_modules", ".git"}
MODULE_CALL = re.compile(r"^\s*kvt_module\(", re.M)
ANONYMOUS_OPEN = re.compile(r"^namespace\s*\{\s*$")
NAMESPACE_OPEN = re.compile(r"^(?:inline\s+)?namespace\b[^;{]*\{\s*$")
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace\b")
TEMPLATE = r"(?:template\s*<[^;{]*>\s*)?"
SPECIFIERS = r"(?:(?:inline|static|constexpr|consteval|constinit|extern|\[\[\w+\]\])[ \t]+)*"
# The declarations of a helper at the start of a line; each pattern's first group is the name.
TYPE = re.compile(r"^" + TEMPLATE + r"(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+"
                  r"([A-Za-z_]\w*)\b(?!\s*;)")
FUNCTION = re.compile(r"^" + TEMPLATE + SPECIFIERS +
                      r"[A-Za-z_][\w:<>, \t\*&]*?[ \t\*&]([A-Za-z_]\w*)[ \t]*\(")
VARIABLE = re.compile(r"^" + SPECIFIERS + r"(?:const\s+)?[A-Za-z_][\w:<>, \t\*&]*?[ \t\*&]"
                      r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*(?:=|;|\{)")
STATIC = re.compile(r"^" + TEMPLATE + r"static\b")
NOT_NAMES = {"operator", "main"}
# Lines that declare no helper: aliases (one file's alias may repeat another's), friends, returns.
NOT_DECLARATIONS = re.compile(r"^(?:using|namespace|typedef|friend|return)\b")
MACRO_DEFINITION = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)\(", re.M)
MACRO_CALL = re.compile(r"^([A-Za-z_]\w*)\(\s*([A-Za-z_]\w*)\s*,")
FORWARD = re.compile(r"^" + TEMPLATE + r"(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+"
                     r"[A-Za-z_]\w*\s*(?::[^{;]*)?;")


def targets(root):
    """{target label: ([.cpp paths], [.h paths]) relative to root} of every kvt_module() folder."""
    found = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as stream:
            if not MODULE_CALL.search(stream.read()):
                continue
        module = os.path.relpath(folder, root)
        for label, parts in (("", ("src", "inc")), (" tests", ("tests",))):
            sources, headers = [], []
            for part in parts:
                for sub, subdirs, names in os.walk(os.path.join(folder, part)):
                    subdirs[:] = sorted(d for d in subdirs if d not in SKIP_DIRS)
                    for n in sorted(names):
                        if n.endswith(".cpp"):
                            sources.append(os.path.relpath(os.path.join(sub, n), root))
                        elif n.endswith(".h"):
                            headers.append(os.path.relpath(os.path.join(sub, n), root))
            if sources:
                found[module + label] = (sources, headers)
    return found


def declared(line):
    """(name, "type", "function" or "value") of a helper declaration at the start of line, else
    None. A type's declaration without a body declares nothing here."""
    if FORWARD.match(line):
        return None
    for pattern, kind in ((TYPE, "type"), (FUNCTION, "function"), (VARIABLE, "value")):
        m = pattern.match(line)
        if m and m.group(1) not in NOT_NAMES:
            return m.group(1), kind
    return None


def file_locals(text, headers=False):
    """[(name, line number, kind)] of the file-local helpers of a .cpp's text (kind as declared()
    gives it); with headers, of the constants, variables and types a header's text declares at
    namespace scope instead."""
    found = []
    macros = set(MACRO_DEFINITION.findall(text))
    # The namespaces open at each point: True for an anonymous one.
    stack = []
    # clang-format closes every namespace with "}  // namespace ..."; the comment is read from the
    # text as written, the declarations from the text without comments and strings.
    written = text.split("\n")
    for number, line in enumerate(strip_comments_and_strings(text).split("\n"), 1):
        if NAMESPACE_OPEN.match(line):
            stack.append(bool(ANONYMOUS_OPEN.match(line)))
            continue
        if NAMESPACE_CLOSE.match(written[number - 1]):
            if stack:
                stack.pop()
            continue
        if headers:
            if stack and not any(stack) and line[:1].isalpha() and not NOT_DECLARATIONS.match(line):
                found_here = declared(line)
                if found_here and found_here[1] != "function":
                    found.append((found_here[0], number, found_here[1]))
            continue
        local = any(stack) or STATIC.match(line)
        if not local or not line[:1].isalpha() or NOT_DECLARATIONS.match(line):
            continue
        call = MACRO_CALL.match(line)
        found_here = (call.group(2), "function") if call and call.group(1) in macros \
            else declared(line)
        if found_here:
            found.append((found_here[0], number, found_here[1]))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(HERE))
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print(f"no folder {args.root}", file=sys.stderr)
        return 2
    findings = []
    for label, (sources, headers) in sorted(targets(args.root).items()):
        holders, kinds = {}, {}
        for path in sources:
            with open(os.path.join(args.root, path), encoding="utf-8", errors="replace") as stream:
                seen = {}
                for name, number, kind in file_locals(stream.read()):
                    seen.setdefault(name, number)
                    kinds.setdefault(name, set()).add(kind)
            for name, number in seen.items():
                holders.setdefault(name, []).append(f"{path}:{number}")
        shared = {}
        for path in headers:
            with open(os.path.join(args.root, path), encoding="utf-8", errors="replace") as stream:
                for name, number, kind in file_locals(stream.read(), headers=True):
                    shared.setdefault((name, kind), f"{path}:{number}")
        for name, places in sorted(holders.items()):
            places += [shared[(name, kind)] for kind in sorted(kinds[name])
                       if (name, kind) in shared]
            if len(places) > 1:
                findings.append(f"{name}: " + ", ".join(places))
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} file-local names held by more than one file of a target; give "
              "each a file-specific name or share it through a header", file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
