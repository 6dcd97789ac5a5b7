#!/usr/bin/env python3
"""The header comment check: no comment block in a product header runs over ten lines.

A header comment states a contract (what the thing is for, what it promises, what the caller
must do); narration, history and examples belong in the commit or the tests. A block is a run of
consecutive lines that hold only a `//` comment, or one `/* */` comment with the lines it spans;
a blank line or a line of code ends a run, and a licence or file banner counts like any other.
Product headers are the .h files below projects/, browser/, platform/, sim/, installer/ and
launcher/ outside `tests/` folders. --check FILE names the headers (one path a line) whose long
blocks are still to be shortened; a listed header with none fails too, so the list only shrinks.
Exit status 0 when clean, 1 on a finding, 2 on a usage error.

    python3 scripts/check-header-comments.py [--root DIR] [--check FILE] [--over N]
"""

import argparse
import os
import re
import sys

LIMIT = 10
PRODUCT_DIRS = ("projects", "browser", "platform", "sim", "installer", "launcher")
SKIP_DIRS = {"build", "node_modules", ".git", "tests"}
# A string or character literal (so a `//` or `/*` inside one is no comment), or a comment.
LEXEME = re.compile(
    r'R"(?P<delim>[^(\s]{0,16})\(.*?\)(?P=delim)"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.|[^'\\\n])*'"
    r"|(?P<line>//[^\n]*)"
    r"|(?P<block>/\*.*?\*/)",
    re.S,
)


def headers(root):
    """The product headers below root, as paths relative to it, sorted."""
    found = []
    for top in PRODUCT_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS)
            found += [os.path.relpath(os.path.join(folder, f), root) for f in files
                      if f.endswith(".h")]
    return sorted(found)


def comment_blocks(text):
    """[(first line, number of lines)] of every comment block in text, lines counted from 1."""
    line_starts = [0] + [m.end() for m in re.finditer(r"\n", text)]

    def line_of(offset):
        low, high = 0, len(line_starts) - 1
        while low < high:
            mid = (low + high + 1) // 2
            if line_starts[mid] <= offset:
                low = mid
            else:
                high = mid - 1
        return low + 1

    def alone(start, end):
        """Whether nothing but blanks stands before start and after end on their lines."""
        before = text[text.rfind("\n", 0, start) + 1:start]
        stop = text.find("\n", end)
        after = text[end:stop if stop >= 0 else len(text)]
        return not before.strip() and not after.strip()

    blocks = []
    run_first = run_last = None
    for m in LEXEME.finditer(text):
        if m.group("line") is None and m.group("block") is None:
            continue
        first, last = line_of(m.start()), line_of(m.end() - 1)
        if m.group("block") is not None:
            blocks.append((first, last - first + 1))
            continue
        if not alone(m.start(), m.end()):
            continue  # a comment after code on its line
        if run_last is not None and first == run_last + 1:
            run_last = first
            continue
        if run_first is not None:
            blocks.append((run_first, run_last - run_first + 1))
        run_first = run_last = first
    if run_first is not None:
        blocks.append((run_first, run_last - run_first + 1))
    return sorted(blocks)


def long_blocks(root, limit):
    """{"path:line": lines} of every block over limit lines in the product headers."""
    found = {}
    for path in headers(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
            text = stream.read()
        for first, lines in comment_blocks(text):
            if lines > limit:
                found[f"{path}:{first}"] = lines
    return found


def read_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as stream:
        for line in stream:
            line = line.split("#", 1)[0].strip()
            if line:
                allowed.add(line)
    return allowed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(
        __file__))))
    parser.add_argument("--check", dest="allow", metavar="FILE",
                        help="headers whose long blocks may stay for now, one a line")
    parser.add_argument("--over", type=int, default=LIMIT, help="list blocks over N lines")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.root):
        print(f"check-header-comments: no folder {args.root}", file=sys.stderr)
        return 2
    found = long_blocks(args.root, args.over)
    allowed = read_allowed(args.allow) if args.allow else set()
    failed = False
    for where, lines in sorted(found.items()):
        if where.rsplit(":", 1)[0] not in allowed:
            print(f"{where}: a comment block of {lines} lines (at most {args.over}): state the "
                  "contract, drop the narration")
            failed = True
    for path in sorted(allowed - {where.rsplit(":", 1)[0] for where in found}):
        print(f"{path}: listed in {args.allow} but holds no block over {args.over} lines: drop "
              "it from the list")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
