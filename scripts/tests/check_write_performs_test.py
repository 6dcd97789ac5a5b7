#!/usr/bin/env python3
"""Tests of scripts/check-write-performs.py: the tree as it is passes; a write performed outside
the frame fails, naming the file, the line and the write, in a small fixture (each way a write
name and a write operation are written in the code) and for a perform planted in a copy of the
real application; what is a read, a library setting, the frame's own or the operations' own
passes."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-write-performs.py")

write = checks_support.write

NAMES = """#pragma once
inline constexpr char OPERATION_WRITE_SET_NAME[] = "OPERATION_WRITE_SET_NAME";
inline constexpr char kDeleteArray[] = "OPERATION_WRITE_DELETE_ARRAY";
inline constexpr char kReadStatus[] = "OPERATION_READ_STATUS";
"""


class Fixture(unittest.TestCase):
    """The application's console module with one file per case, beside a header of names."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "projects/LIBKVTSCL/src/Names.h", NAMES)

    def tearDown(self):
        self.tmp.cleanup()

    def test_cases(self):
        cases = [
            # (what, where below the root, the file's text, writes reported)
            ("a literal name made and performed", "projects/LIBKVTSCL/src/A.cpp",
             "void A(Dev d) {\n    auto op = d->NewOperation(\"OPERATION_WRITE_HEAL_ARRAY\");\n"
             "    d->PerformOperation(op);\n}\n", ["OPERATION_WRITE_HEAL_ARRAY"]),
            ("a constant of another file, looked up", "browser/src/A.cpp",
             "void A(Dev d) {\n    const auto op = d->GetOperation(kDeleteArray);\n"
             "    const auto r = d->PerformOperation(op);\n}\n",
             ["OPERATION_WRITE_DELETE_ARRAY"]),
            ("a name of its own identifier, made inside the perform", "browser/src/A.cpp",
             "bool A(Dev d) {\n    return d->PerformOperation(d->NewOperation(\n"
             "        OPERATION_WRITE_SET_NAME)).IsSuccess();\n}\n",
             ["OPERATION_WRITE_SET_NAME"]),
            ("either name of a conditional, made in a condition", "projects/LIBKVTSDL/src/A.cpp",
             "void A(Dev d, bool b) {\n    const char* name = b ? \"OPERATION_WRITE_A\"\n"
             "                         : \"OPERATION_WRITE_B\";\n"
             "    if (auto op = d->NewOperation(name)) d->PerformOperation(op);\n}\n",
             ["OPERATION_WRITE_A", "OPERATION_WRITE_B"]),
            ("a name a function returns, the operation visited", "launcher/src/A.cpp",
             "const char* NameOf() { return kDeleteArray; }\n"
             "void A(Dev d) {\n    auto op = d->NewOperation(NameOf());\n"
             "    op->visit(*d);\n}\n", ["OPERATION_WRITE_DELETE_ARRAY"]),
            ("a helper that performs the name it is given", "browser/src/A.cpp",
             "bool PerformIf(Dev d, const char* operationName) {\n"
             "    auto op = d->NewOperation(operationName);\n"
             "    d->PerformOperation(op);\n    return true;\n}\n"
             "void Leave(Dev d) { PerformIf(d, kDeleteArray); }\n",
             ["OPERATION_WRITE_DELETE_ARRAY"]),
            ("a write handed to the frame, a read run on the device", "projects/LIBKVTSCL/src/A.cpp",
             "void A(Dev d) {\n    auto op = d->NewOperation(kDeleteArray);\n"
             "    PerformChosenOperation(d, op);\n    op = d->NewOperation(kReadStatus);\n"
             "    d->PerformOperation(op);\n}\n", []),
            ("a name of another function's variable", "projects/LIBKVTSCL/src/A.cpp",
             "void A() {\n    const std::string operation = \"OPERATION_WRITE_X\";\n}\n"
             "void B(Dev d) {\n    auto operation = d->NewOperation(kReadStatus);\n"
             "    d->PerformOperation(operation);\n}\n", []),
            ("a setting of the library's own", "projects/LIBKVTCOMMON/src/A.cpp",
             "void A(Dev root) {\n    auto op = root->NewOperation(\n"
             "        \"OPERATION_WRITE_CACHE_SETTINGS\");\n    root->PerformOperation(op);\n}\n",
             []),
            ("a name in a comment", "projects/LIBKVTSCL/src/A.cpp",
             "void A(Dev d) {\n    // d->NewOperation(\"OPERATION_WRITE_X\")\n"
             "    auto op = d->NewOperation(kReadStatus);\n    d->PerformOperation(op);\n}\n", []),
            ("the frame itself", "projects/LIBKVTCOMMON/src/services/OperationPerformer.cpp",
             "void P(Dev d, const std::string& n) {\n    auto op = d->NewOperation(kDeleteArray);\n"
             "    d->PerformOperation(op);\n}\n", []),
            ("the operations' own module", "projects/CONFIGMOD/operations/src/A.cpp",
             "void A(Dev d) {\n    auto op = d->NewOperation(kDeleteArray);\n"
             "    d->PerformOperation(op);\n}\n", []),
            ("a module's tests", "projects/LIBKVTSCL/tests/ATest.cpp",
             "void A(Dev d) {\n    auto op = d->NewOperation(kDeleteArray);\n"
             "    d->PerformOperation(op);\n}\n", []),
        ]
        for what, where, text, writes in cases:
            with self.subTest(what):
                path = write(self.root, where, text)
                code, out = checks_support.run_check(SCRIPT, self.root)
                os.remove(path)
                self.assertEqual(1 if writes else 0, code, out)
                reported = [line.split(": performs ")[1].split()[0] for line in out.splitlines()
                            if ": performs " in line]
                self.assertEqual(writes, reported, out)
                for line in out.splitlines():
                    if ": performs " in line:
                        self.assertTrue(line.startswith(where + ":"), out)

    def test_the_report_names_the_line_of_the_perform(self):
        write(self.root, "browser/src/A.cpp",
              "void A(Dev d) {\n    auto op = d->NewOperation(kDeleteArray);\n\n"
              "    d->PerformOperation(op);\n}\n")
        code, out = checks_support.run_check(SCRIPT, self.root)
        self.assertEqual(1, code, out)
        self.assertIn("browser/src/A.cpp:4: performs OPERATION_WRITE_DELETE_ARRAY outside the "
                      "perform frame\n", out)


class RealTree(unittest.TestCase):
    def test_the_tree_performs_every_write_in_the_frame(self):
        code, out = checks_support.run_check(SCRIPT, ROOT)
        self.assertEqual(0, code, out)

    def test_a_perform_planted_in_a_copy_of_the_application_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            for folder in ("projects/STORAGEMOD/operations/src", "projects/CONFIGMOD/operations/src",
                           "projects/LIBKVTCOMMON/src", "projects/LIBKVTSCL/src", "browser/src"):
                shutil.copytree(os.path.join(ROOT, folder), os.path.join(tmp, folder))
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(0, code, out)
            # The console's validation of an online activation run on the device again, as it
            # was before it went through the frame.
            path = os.path.join(tmp, "projects/LIBKVTSCL/src/config/InformationShows.cpp")
            with open(path, encoding="utf-8") as stream:
                text = stream.read()
            planted = text.replace("KVTSCL_PRIVATE::PerformChosenOperation(controller, operation)",
                                   "controller->PerformOperation(operation)")
            self.assertNotEqual(text, planted)
            with open(path, "w", encoding="utf-8") as stream:
                stream.write(planted)
            # The page's delete of an empty array, by the operations' constant of its name.
            path = os.path.join(tmp, "browser/src/views/Planted.cpp")
            with open(path, "w", encoding="utf-8") as stream:
                stream.write("void Planted(Dev array) {\n    const auto remove =\n"
                             "        array->NewOperation(Operations::OPERATION_WRITE_DELETE_ARRAY);"
                             "\n    array->PerformOperation(remove);\n}\n")
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(1, code, out)
            self.assertIn("projects/LIBKVTSCL/src/config/InformationShows.cpp:", out)
            self.assertIn("performs OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE", out)
            self.assertIn("browser/src/views/Planted.cpp:4: performs OPERATION_WRITE_DELETE_ARRAY",
                          out)


if __name__ == "__main__":
    unittest.main()
