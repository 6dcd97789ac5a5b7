#!/usr/bin/env python3
"""Tests of scripts/check-file-locals.py: the tree as it is passes; two files of one target that
hold a file-local helper of one name fail, naming both, in a small fixture and for a helper
planted in a copy of a real module, and so does a file-local constant or type a header of the
target declares too; what is not file-local, or not in one target, passes."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-file-locals.py")

write = checks_support.write

FIRST = """#include "SHOP/src/First.h"

namespace Shop {
namespace {

// Price() in a comment is no helper.
constexpr int kShelves = 4;
struct Basket {
    int Count() const;
};
int Price(int count) { return count * 2; }
int Price(double weight) { return static_cast<int>(weight); }

}  // namespace

int Total() { return Price(kShelves); }

}  // namespace Shop
"""


class Fixture(unittest.TestCase):
    """A module of one library file per case beside FIRST."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "projects/SHOP/CMakeLists.txt", "kvt_module(kvt_shop DEPS kvt_common)\n")
        write(self.root, "projects/SHOP/src/First.cpp", FIRST)

    def tearDown(self):
        self.tmp.cleanup()

    def test_cases(self):
        cases = [
            # (what, where the second file lies, its text, names reported)
            ("an anonymous-namespace function", "src/Second.cpp",
             "namespace {\nbool Price(const char* text) { return text; }\n}  // namespace\n",
             ["Price"]),
            ("in another namespace still meets the first in a batch", "src/deep/Second.cpp",
             "namespace Other {\nnamespace {\n\nint Price() { return 1; }\n\n}  // namespace\n"
             "}  // namespace Other\n", ["Price"]),
            ("a static function and a constant", "src/Second.cpp",
             "static int Price() { return 1; }\nnamespace {\nconst char kShelves[] = \"4\";\n"
             "}  // namespace\n", ["Price", "kShelves"]),
            ("a type", "src/Second.cpp",
             "namespace {\nclass Basket {};\nenum class Colour { Red };\n}  // namespace\n",
             ["Basket"]),
            ("a function of the namespace is no helper", "src/Second.cpp",
             "namespace Shop {\nint Price(int count) { return count; }\n}  // namespace Shop\n",
             []),
            ("after the anonymous namespace closes", "src/Second.cpp",
             "namespace {\nint Weight() { return 1; }\n}  // namespace\nint Price() { return 2; }\n",
             []),
            ("an alias may repeat", "src/Second.cpp",
             "namespace {\nusing Basket = int;\nnamespace Names = Shop;\n}  // namespace\n", []),
            ("the tests are a target of their own", "tests/SecondTest.cpp",
             "namespace {\nint Price() { return 1; }\n}  // namespace\n", []),
            ("a helper made by the file's own macro", "src/Second.cpp",
             "namespace {\n#define SHOP_FIELD(function, value) int function() { return value; }"
             "\n"
             "SHOP_FIELD(Price, 3)\n#undef SHOP_FIELD\n}  // namespace\n", ["Price"]),
            ("a header's constant meets a file-local one", "src/Shared.h",
             "#pragma once\nnamespace Shop {\ninline constexpr int kShelves = 5;\n"
             "}  // namespace Shop\n",
             ["kShelves"]),
            ("a header's type meets a file-local one", "src/Shared.h",
             "#pragma once\nnamespace Shop {\nstruct Basket {\n    int size;\n};\n"
             "}  // namespace Shop\n",
             ["Basket"]),
            ("a header's function overloads; its forward declarations declare nothing",
             "src/Shared.h",
             "#pragma once\nnamespace Shop {\nint Price(long count);\nclass Basket;\n"
             "struct Till;\n}  // namespace Shop\n", []),
            ("a member or a text of the name", "src/Second.cpp",
             "namespace {\nstruct Till {\n    int Price() const;\n};\n"
             "const char* Name() { return \"int Price() {\"; }\n}  // namespace\n", []),
        ]
        for what, where, text, names in cases:
            with self.subTest(what):
                path = write(self.root, "projects/SHOP/" + where, text)
                code, out = checks_support.run_check(SCRIPT, self.root)
                os.remove(path)
                self.assertEqual(1 if names else 0, code, out)
                reported = [line.split(":")[0] for line in out.splitlines() if ": " in line
                            and not line.startswith(str(len(names)) + " file-local")]
                self.assertEqual(names, reported, out)

    def test_the_report_names_every_file_and_line(self):
        write(self.root, "projects/SHOP/src/Second.cpp",
              "namespace {\n\nint Price() { return 1; }\n}  // namespace\n")
        code, out = checks_support.run_check(SCRIPT, self.root)
        self.assertEqual(1, code, out)
        self.assertIn("Price: projects/SHOP/src/First.cpp:11, projects/SHOP/src/Second.cpp:3\n",
                      out)


class RealTree(unittest.TestCase):
    def test_the_tree_has_no_two_helpers_of_one_name(self):
        code, out = checks_support.run_check(SCRIPT, ROOT)
        self.assertEqual(0, code, out)

    def test_a_helper_planted_in_a_copy_of_a_real_module_fails(self):
        module = os.path.join(ROOT, "projects/LIBKVTSCL")
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "projects/LIBKVTSCL")
            shutil.copytree(os.path.join(module, "src"), os.path.join(copy, "src"))
            shutil.copy(os.path.join(module, "CMakeLists.txt"), copy)
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(0, code, out)
            # The flash command's own refusal, written again in the pass-through command.
            path = os.path.join(copy, "src/config/PassThroughCommand.cpp")
            with open(path, "a", encoding="utf-8") as stream:
                stream.write("\nnamespace {\nvoid RefuseFlash() {}\n}  // namespace\n")
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(1, code, out)
            self.assertIn("RefuseFlash: projects/LIBKVTSCL/src/config/FlashCommand.cpp:", out)
            self.assertIn("projects/LIBKVTSCL/src/config/PassThroughCommand.cpp:", out)


if __name__ == "__main__":
    unittest.main()
