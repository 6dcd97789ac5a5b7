#!/usr/bin/env python3
"""Tests of scripts/check-header-comments.py: the tree passes against its list; a planted block of
eleven comment lines in a product header fails, naming the header and line, while ten lines, a
block split by a blank line, comments after code and comment marks inside strings pass; only
product headers count; a listed header passes until it holds no long block, then fails."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-header-comments.py")
LIST = os.path.join(ROOT, "scripts", "long-header-comments.txt")

write = checks_support.write


def lines(count, prefix="// line"):
    return "".join(f"{prefix} {n}\n" for n in range(count))


CODE = "#pragma once\n\nint Shelf();\n"


class Check(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_the_tree_passes_against_its_list(self):
        status, output = checks_support.run_check(SCRIPT, ROOT, "--check", LIST)
        self.assertEqual(0, status, output)

    def test_cases(self):
        cases = [
            # (what, path, text, reported "path:line" or None)
            ("eleven // lines", "projects/SHOP/src/Shop.h", lines(11) + CODE,
             "projects/SHOP/src/Shop.h:1"),
            ("ten // lines", "projects/SHOP/src/Shop.h", lines(10) + CODE, None),
            ("an indented block inside a class, found by its first line", "browser/src/Shop.h",
             "#pragma once\nclass Shop {\n" + lines(11, "    // member") + "    int n;\n};\n",
             "browser/src/Shop.h:3"),
            ("a /* */ comment of eleven lines", "sim/src/Shop.h",
             "/* one\n" + lines(9, " *") + " */\n" + CODE, "sim/src/Shop.h:1"),
            ("a licence banner counts like any block", "platform/src/Shop.h",
             lines(6, "// Copyright") + lines(5, "// Licensed") + CODE, "platform/src/Shop.h:1"),
            ("a blank line ends a block", "launcher/src/Shop.h",
             lines(6) + "\n" + lines(6) + CODE, None),
            ("a line of code ends a block", "installer/src/Shop.h",
             lines(6) + "int a;\n" + lines(6) + CODE, None),
            ("comments after code are no block", "projects/SHOP/src/Shop.h",
             "".join(f"int v{n};  // value {n}\n" for n in range(12)), None),
            ("comment marks inside strings are no comment", "projects/SHOP/src/Shop.h",
             "".join(f'const char* k{n} = "// {n} /*";\n' for n in range(12)), None),
            ("a test header is no product header", "projects/SHOP/tests/ShopSupport.h",
             lines(20) + CODE, None),
            ("a source file is no header", "projects/SHOP/src/Shop.cpp", lines(20), None),
            ("a folder outside the product is not read", "bench/Shop.h", lines(20) + CODE, None),
        ]
        for what, path, text, reported in cases:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as root:
                    write(root, path, text)
                    status, output = checks_support.run_check(SCRIPT, root)
                    if reported is None:
                        self.assertEqual(0, status, output)
                    else:
                        self.assertEqual(1, status, output)
                        self.assertIn(reported + ": a comment block of 11 lines", output)

    def test_the_list_only_shrinks(self):
        write(self.root, "projects/SHOP/src/Long.h", lines(11) + CODE)
        write(self.root, "projects/SHOP/src/Short.h", lines(3) + CODE)
        cases = [
            # (listed headers, exit status, texts reported)
            (["projects/SHOP/src/Long.h"], 0, []),
            ([], 1, ["projects/SHOP/src/Long.h:1"]),
            (["projects/SHOP/src/Long.h", "projects/SHOP/src/Short.h"], 1,
             ["projects/SHOP/src/Short.h: listed"]),
            (["projects/SHOP/src/Long.h", "projects/SHOP/src/Gone.h"], 1,
             ["projects/SHOP/src/Gone.h: listed"]),
        ]
        for listed, expected, reported in cases:
            with self.subTest(listed=listed):
                listing = write(self.root, "list.txt",
                                "# comment\n" + "".join(f"{path}\n" for path in listed))
                status, output = checks_support.run_check(SCRIPT, self.root, "--check", listing)
                self.assertEqual(expected, status, output)
                for text in reported:
                    self.assertIn(text, output)


if __name__ == "__main__":
    unittest.main()
