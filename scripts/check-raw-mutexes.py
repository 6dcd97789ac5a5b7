#!/usr/bin/env python3
"""The raw mutex check: every mutex of the product has its place in the lock order in its type.

The lock order (projects/COMMON/src/Synchronization.h, LockRank) is held by the types: a mutex of
that header knows its rank, and debug builds check each wait for it against what the thread
holds. A raw standard mutex has no rank, so nothing checks it: a lock taken out of order on one
hangs a loaded machine instead of ending a test. This check names every use, in product code, of

  - std::mutex, std::timed_mutex, std::recursive_mutex, std::recursive_timed_mutex,
    std::shared_mutex, std::shared_timed_mutex (declare a mutex of its rank instead), and
  - std::condition_variable, std::condition_variable_any (wait on a
    Common::Synchronization::Condition, whose wait counts as taking its mutex), and
  - pthread_mutex_t, pthread_rwlock_t, pthread_cond_t.

Product code is every C++ file outside platform/ and sim/ (which play the operating system and
the hardware), bench/ and every tests/ folder; Synchronization.h itself, which wraps them, is the
one home of the raw types. Comments and string literals are not looked at. Reports
"file:line: std::mutex"; exit status 0 when clean, 1 on a finding, 2 on a usage error.

    python3 scripts/check-raw-mutexes.py [--root DIR]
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

SKIP_DIRS = {"build", "node_modules", ".git", "tests"}
SKIP_TOP = {"platform", "sim", "bench"}
HOME = os.path.join("projects", "COMMON", "src", "Synchronization.h")
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
RAW = re.compile(
    r"\bstd\s*::\s*((?:recursive_timed_|recursive_|shared_timed_|shared_|timed_)?mutex"
    r"|condition_variable(?:_any)?)\b"
    r"|\b(pthread_(?:mutex|rwlock|cond)_t)\b")


def product_files(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top in SKIP_TOP or top in SKIP_DIRS or top.startswith("."):
            continue
        if os.path.isfile(path):
            if top.endswith(SUFFIXES):
                yield top
            continue
        for folder, dirnames, filenames in os.walk(path):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def findings(root):
    found = []
    for relative in product_files(root):
        if os.path.normpath(relative) == HOME:
            continue
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as stream:
            text = strip_comments_and_strings(stream.read())
        for match in RAW.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            kind = "std::" + match.group(1) if match.group(1) else match.group(2)
            found.append((relative, line, kind))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(HERE))
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print("no such folder: " + args.root, file=sys.stderr)
        return 2
    found = findings(args.root)
    for relative, line, kind in found:
        print("%s:%d: %s" % (relative, line, kind))
    if found:
        print("%d raw lock%s: declare a mutex of its rank (projects/COMMON/src/Synchronization.h)"
              % (len(found), "" if len(found) == 1 else "s"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
