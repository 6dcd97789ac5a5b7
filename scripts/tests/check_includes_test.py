#!/usr/bin/env python3
"""Tests of scripts/check-includes.py: the tree as it is passes; a file that uses a header of ours
it does not include fails, with the file, the line and the name, in a small fixture and for an
include taken out of a copy of a real file."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-includes.py")


def run_check(root, *extra):
    return checks_support.run_check(SCRIPT, root, *extra)


write = checks_support.write


THING_H = """#pragma once
namespace Shop {
class Widget {
public:
    int Size() const;
};
class Gadget;
Widget MakeWidget(int size);
inline constexpr int kShelves = 4;
#define SHOP_KEY(key) inline constexpr char key[] = #key;
SHOP_KEY(ATTR_NAME_PRICE)
}  // namespace Shop
"""
FORWARD_H = """#pragma once
namespace Shop {
class Widget;
void Polish(Widget& widget);
}  // namespace Shop
"""


class Fixture(unittest.TestCase):
    """A tree of two headers and a .cpp per case."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "projects/SHOP/src/Thing.h", THING_H)
        write(self.root, "projects/SHOP/src/Forward.h", FORWARD_H)

    def tearDown(self):
        self.tmp.cleanup()

    def test_cases(self):
        cases = [
            # (what, .cpp text, names reported)
            ("included", '#include "SHOP/src/Thing.h"\nint F() { return Shop::kShelves; }\n', []),
            ("a function not included",
             "int F() {\n    return Shop::MakeWidget(2).Size();\n}\n", ["MakeWidget"]),
            ("unqualified inside the namespace",
             "namespace Shop {\nint F() { return kShelves; }\n}  // namespace Shop\n",
             ["kShelves"]),
            ("a key a macro declares", 'const char* F() { return Shop::ATTR_NAME_PRICE; }\n',
             ["ATTR_NAME_PRICE"]),
            ("a forward declaration is no class to construct",
             '#include "SHOP/src/Forward.h"\nvoid F() { Shop::Widget w = Shop::Widget(); }\n',
             ["Widget"]),
            ("a forward declaration serves a reference",
             '#include "SHOP/src/Forward.h"\nvoid F(Shop::Widget& w) { Shop::Polish(w); }\n', []),
            ("a name of another namespace", "#include <vector>\nint F() { return kShelves; }\n",
             []),
            ("declared here", "namespace Shop {\nint MakeWidget(int s) { return s; }\n"
                              "int F() { return MakeWidget(1); }\n}  // namespace Shop\n", []),
            ("a member of that name", "struct S {\n    int MakeWidget(int);\n};\n"
                                      "int F(S& s) { return s.MakeWidget(1); }\n", []),
            ("in a comment or a text", '// Shop::MakeWidget makes one\n'
                                       'const char* F() { return "Shop::kShelves"; }\n', []),
        ]
        for what, text, names in cases:
            with self.subTest(what):
                path = write(self.root, "projects/SHOP/src/Case.cpp", text)
                code, out = run_check(self.root, path)
                self.assertEqual(1 if names else 0, code, out)
                for name in names:
                    self.assertIn("uses " + name + ", declared in projects/SHOP/src/", out)
                self.assertEqual(len(names), out.count("\n"), out)

    def test_the_report_names_the_line(self):
        path = write(self.root, "projects/SHOP/src/Case.cpp", "\n\nint F() { return Shop::kShelves; }\n")
        code, out = run_check(self.root, path)
        self.assertEqual(1, code, out)
        self.assertTrue(out.startswith("projects/SHOP/src/Case.cpp:3: uses kShelves"), out)


class RealTree(unittest.TestCase):
    def test_the_tree_includes_what_it_uses(self):
        code, out = run_check(ROOT)
        self.assertEqual(0, code, out)

    def test_an_include_taken_out_of_a_real_file_fails(self):
        source = os.path.join(ROOT, "projects/CONFIGMOD/operations/tests/SpareDrivesTest.cpp")
        include = '#include "STORAGEMOD/schema/src/common/SchemaSearch.h"\n'
        with open(source, encoding="utf-8") as stream:
            text = stream.read()
        self.assertIn(include, text)
        with tempfile.TemporaryDirectory() as tmp:
            # Both copies lie outside the tree, so their includes beside them resolve alike.
            kept = write(tmp, "kept/SpareDrivesTest.cpp", text)
            planted = write(tmp, "planted/SpareDrivesTest.cpp", text.replace(include, ""))
            code, out = run_check(ROOT, kept)
            self.assertNotIn("FindLogicalDrives", out)
            code, out = run_check(ROOT, planted)
            self.assertEqual(1, code, out)
            self.assertIn("uses FindLogicalDrives, declared in "
                          "projects/STORAGEMOD/schema/src/common/SchemaSearch.h", out)


if __name__ == "__main__":
    unittest.main()
