#!/usr/bin/env python3
"""Tests of scripts/check-one-home.py: the tree as it is passes; an inline copy of a rule that has
a home, a constant spelling a key whose header the file may include, a key a second header
declares and a second alias of the device pointer fail, in a small fixture and planted in a copy of real modules; the homes
themselves, comments, keys only a higher layer declares and test code's rules and keys pass."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-one-home.py")

write = checks_support.write

LAYERS = """projects/COMMON
projects/VELDMOD/core            projects/COMMON
projects/STORAGEMOD/schema       projects/VELDMOD/core
projects/LIBKVTSCL               projects/STORAGEMOD/schema
browser                          projects/STORAGEMOD/schema
"""

# The homes: the pointer's name, two key headers (one of the device model, one of the browser
# layer, which the command line may not include) and the rules' functions.
HOMES = {
    "projects/VELDMOD/core/src/DevicePtr.h":
        "#pragma once\nnamespace Core {\nclass Device;\n"
        "using DevicePtr = Common::shared_ptr<Device>;\n}  // namespace Core\n",
    "projects/VELDMOD/core/src/AttributeKeys.h":
        "#pragma once\n#define KVT_CORE_KEY(key) inline constexpr char key[] = #key;\n"
        "KVT_CORE_KEY(ATTR_NAME_UNIQUE_ID)\n",
    "browser/src/views/ViewKeys.h":
        "#pragma once\n#define KVT_VIEW_KEY(key) inline constexpr char key[] = #key;\n"
        "KVT_VIEW_KEY(ATTR_NAME_BUS)\n",
    "projects/STORAGEMOD/schema/src/common/SchemaSearch.cpp":
        "bool IsUnassignedDrive(const Core::AttributeSource& device) {\n"
        "    return device.AttributeEquals(ATTR_NAME_DRIVE_TYPE,\n"
        "                                  ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);\n"
        "}\n",
    "projects/LIBKVTSCL/src/perform/DriveLists.cpp":
        "bool IsDriveWildcard(std::string_view word) {\n"
        '    return word == "all" || word == "allunassigned" || word == "alldata" ||\n'
        '           word == "allspares";\n}\n',
}


def findings(out):
    """The file:line of each finding, in order."""
    return [":".join(line.split(":")[:2]) for line in out.splitlines()
            if ": " in line and not line.startswith(("check-one-home", "0 ", "1 ", "2 "))
            and " copies of a rule" not in line]


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "cmake/layers.txt", LAYERS)
        for path, text in HOMES.items():
            write(self.root, path, text)

    def tearDown(self):
        self.tmp.cleanup()

    def test_the_homes_alone_pass(self):
        code, out = checks_support.run_check(SCRIPT, self.root)
        self.assertEqual(0, code, out)

    def test_cases(self):
        cases = [
            # (what, file, its text, the lines reported)
            ("the unassigned test spelt with texts", "projects/LIBKVTSCL/src/config/Add.cpp",
             "bool Free(const Core::DevicePtr& drive) {\n    return !drive->AttributeEquals(\n"
             '        "ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");\n}\n', [2]),
            ("the unassigned test through the keys, in the browser layer",
             "browser/src/views/Tree.cpp",
             "bool a =\n    d->AttributeEquals(ATTR_NAME_DRIVE_TYPE, "
             "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);\n", [2]),
            ("the drive type's text compared", "projects/LIBKVTSCL/src/show/Group.cpp",
             "\nbool a = d->GetAttributeString(ATTR_NAME_DRIVE_TYPE) ==\n"
             "         ATTR_VALUE_DRIVE_TYPE_UNASSIGNED;\n", [2]),
            ("the cache-array test", "browser/src/views/Names.cpp",
             "if (array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE)) {}\n",
             [1]),
            ("a rule in a comment or in test code", "projects/LIBKVTSCL/tests/AddTest.cpp",
             "// d->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE)\n"
             "bool a = d->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE);\n",
             []),
            ("three wildcard words compared", "projects/LIBKVTSCL/src/core/Words.cpp",
             "bool IsWord(const std::string& w) {\n"
             '    return w == "all" ||\n           w == "alldata" || w == "allspares";\n}\n', [1]),
            ("three wildcard words listed", "projects/LIBKVTSCL/src/core/Words.cpp",
             'const char* words[] = {"allunassigned", "alldata", "allspares"};\n', [1]),
            ("two wildcard words, or each in its own test", "projects/LIBKVTSCL/src/core/Words.cpp",
             'if (w == "allunassigned" || w == "all") {}\nif (w == "alldata") {}\n'
             'if (w == "allspares") {}\n', []),
            ("a key under a local name, at namespace and at block scope",
             "projects/LIBKVTSCL/src/config/Heal.cpp",
             'namespace {\nconstexpr char kHealUniqueId[] = "ATTR_NAME_UNIQUE_ID";\n}\n'
             'void F() {\n    const char* const id = "ATTR_NAME_UNIQUE_ID";\n}\n', [2, 5]),
            ("a key only a layer beside or above declares", "projects/LIBKVTSCL/src/show/Bus.cpp",
             'constexpr char kBus[] = "ATTR_NAME_BUS";\n', []),
            ("a key in test code", "projects/LIBKVTSCL/tests/KeyTest.cpp",
             'constexpr char kId[] = "ATTR_NAME_UNIQUE_ID";\n', []),
            ("a key a header names for its users", "projects/LIBKVTSCL/src/config/Heal.h",
             'inline constexpr char kHealUniqueId[] = "ATTR_NAME_UNIQUE_ID";\n', []),
            ("a second alias of the device pointer, in product and in test code",
             "projects/STORAGEMOD/schema/tests/Support.h",
             "using Handle = Common::shared_ptr<Core::Device>;\n"
             "using Again = Core::DevicePtr;\n"
             "typedef std::shared_ptr<const Core::Device> Ref;\n"
             "using Lists = Common::list<Common::shared_ptr<Core::Device>>;\n", [1, 2, 3]),
            ("a key a second header declares, above the first", "browser/src/views/MoreKeys.h",
             "#pragma once\n#define KVT_MORE_KEY(key) inline constexpr char key[] = #key;\n"
             "KVT_MORE_KEY(ATTR_NAME_UNIQUE_ID)\n", [3]),
            ("a key of the same text in a namespace of its own", "browser/src/views/MoreKeys.h",
             "#pragma once\nnamespace More {\n"
             "#define KVT_MORE_KEY(key) inline constexpr char key[] = #key;\n"
             "KVT_MORE_KEY(ATTR_NAME_UNIQUE_ID)\n}  // namespace More\n", []),
            ("the simulator's own Device", "sim/src/Machine.h",
             "using DevicePtr = std::shared_ptr<Device>;\n", []),
        ]
        for what, path, text, lines in cases:
            with self.subTest(what):
                full = write(self.root, path, text)
                code, out = checks_support.run_check(SCRIPT, self.root)
                os.remove(full)
                self.assertEqual(1 if lines else 0, code, out)
                self.assertEqual([f"{path}:{line}" for line in lines], findings(out), out)

    def test_a_finding_names_the_home(self):
        write(self.root, "projects/LIBKVTSCL/src/config/Heal.cpp",
              'constexpr char kHealUniqueId[] = "ATTR_NAME_UNIQUE_ID";\n'
              "bool a = d->AttributeEquals(ATTR_NAME_DRIVE_TYPE,\n"
              "                            ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);\n"
              "using HealDevice = Common::shared_ptr<Core::Device>;\n")
        code, out = checks_support.run_check(SCRIPT, self.root)
        self.assertEqual(1, code, out)
        self.assertIn("Heal.cpp:1: kHealUniqueId copies the key ATTR_NAME_UNIQUE_ID: use "
                      "ATTR_NAME_UNIQUE_ID of projects/VELDMOD/core/src/AttributeKeys.h", out)
        self.assertIn("Heal.cpp:2: the unassigned-drive test written inline: call "
                      "Schema::IsUnassignedDrive", out)
        self.assertIn("Heal.cpp:4: HealDevice names the device pointer again: use "
                      "Core::DevicePtr", out)


class RealTree(unittest.TestCase):
    def test_the_tree_writes_each_once(self):
        code, out = checks_support.run_check(SCRIPT, ROOT)
        self.assertEqual(0, code, out)

    def test_copies_planted_in_a_copy_of_real_modules_fail(self):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copy(os.path.join(ROOT, "cmake/layers.txt"), write(tmp, "cmake/layers.txt", ""))
            for module in ("projects/VELDMOD/core/src", "projects/STORAGEMOD/schema/src",
                           "projects/LIBKVTSCL/src"):
                shutil.copytree(os.path.join(ROOT, module), os.path.join(tmp, module))
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(0, code, out)
            # The add command's spare test, its key and its device, written once more.
            path = "projects/LIBKVTSCL/src/config/AddCommand.cpp"
            with open(os.path.join(tmp, path), "a", encoding="utf-8") as stream:
                stream.write(
                    '\nnamespace {\nconstexpr char kAddUniqueId[] = "ATTR_NAME_UNIQUE_ID";\n'
                    "using AddDevice = Common::shared_ptr<Core::Device>;\n"
                    "bool AddFree(const AddDevice& drive) {\n"
                    "    return drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE,\n"
                    "                                  ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);\n"
                    "}\n}  // namespace\n")
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(1, code, out)
            self.assertEqual(3, len(findings(out)), out)
            for what in ("kAddUniqueId copies the key ATTR_NAME_UNIQUE_ID",
                         "AddDevice names the device pointer again",
                         "the unassigned-drive test written inline"):
                self.assertIn(what, out)


if __name__ == "__main__":
    unittest.main()
