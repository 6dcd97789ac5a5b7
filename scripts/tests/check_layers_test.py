#!/usr/bin/env python3
"""Tests of scripts/check-layers.py: the tree as it is passes; an include planted against the
layer table, or a use of another module's private namespace, in a file of the tree or in a small
fixture, fails with the file and line named."""

import importlib.util
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers.py")


def run_check(root, *extra):
    return checks_support.run_check(SCRIPT, root, *extra)


write = checks_support.write


class RealTree(unittest.TestCase):
    """The repository's table and C++ files: the check runs once over the whole tree; a planted
    file is checked alone, against the tree, by the checker's own function for one file (a planted
    line changes nothing but the problems of its file)."""

    @classmethod
    def setUpClass(cls):
        spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
        cls.checker = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.checker)
        cls.layers = cls.checker.read_layers(os.path.join(ROOT, "cmake", "layers.txt"))

    def check_one(self, path, text):
        """(exit status, report) of the check over the tree with file `path` holding `text`."""
        problems = list(self.layers.errors)
        problems += self.checker.check_file(ROOT, self.layers, path, text.splitlines(True))
        return (1 if problems else 0), "\n".join(problems)

    def plant(self, path, include):
        """Checks `path` with `include` added."""
        return self.plant_text(path, f'#include "{include}"\n')

    def plant_text(self, path, text):
        """Checks `path` with `text` added."""
        full = os.path.join(ROOT, path)
        self.assertTrue(os.path.isfile(full), path)
        with open(full, encoding="utf-8") as stream:
            original = stream.read()
        return self.check_one(path, original + text)

    def assert_planted(self, cases, refused_because=None):
        """Plants each (file, include): refused with the file and reason named, or allowed."""
        for path, include in cases:
            with self.subTest(path=path, include=include):
                code, out = self.plant(path, include)
                if refused_because is None:
                    self.assertEqual(0, code, out)
                else:
                    self.assertEqual(1, code, out)
                    self.assertIn(f"{path}:", out)
                    self.assertIn(refused_because, out)

    def test_the_tree_follows_its_table(self):
        code, out = run_check(ROOT)
        self.assertEqual(0, code, out)

    def test_planted_includes_fail(self):
        cases = [
            # (file, include, what the report says)
            ("projects/VELDMOD/core/src/Device.h", "STORAGEMOD/schema/src/array/Array.h", "upward"),
            ("projects/COMMON/src/Streams.h", "platform/src/DeviceIo.h", "sideways"),
            ("projects/COMMANDMOD/catalogue/src/TypeProxy.cpp", "SYSMOD/core/src/text/HexText.h",
             "sideways"),
            ("projects/COMMANDMOD/catalogue/src/TypeProxy.cpp",
             "COMMANDMOD/core/src/bmic/BmicCommand.h", "upward"),
            ("sim/src/Machine.cpp", "COMMANDMOD/core/src/bmic/BmicCommand.h", "sideways"),
            ("projects/STORAGEMOD/schema/src/array/Array.cpp", "sim/src/Machine.h", "simulator"),
            ("launcher/main.cpp", "sim/src/Install.h", "simulator"),
            ("projects/SYSMOD/core/src/text/HexText.cpp", "VELDMOD/core/tests/TestDevices.h",
             "test code"),
            ("projects/COMMON/src/Streams.cpp", "../../VELDMOD/core/src/Device.h", "upward"),
            # The command-line engine stands beside the browser layer, as the report engine does.
            ("projects/LIBKVTSCL/src/core/CommandExecutor.cpp", "browser/src/SALGlobals.h",
             "sideways"),
            ("browser/src/SALGlobals.cpp", "LIBKVTSCL/src/core/CommandExecutor.h", "sideways"),
            ("projects/SYSMOD/core/src/text/HexText.cpp", "VELDMOD/core/src/Device.h", "sideways"),
        ]
        for path, include, why in cases:
            with self.subTest(path=path, include=include):
                code, out = self.plant(path, include)
                self.assertEqual(1, code, out)
                self.assertIn(path + ":", out)
                self.assertIn(include, out)
                self.assertIn(why, out)

    def test_the_command_line_takes_only_key_headers_of_the_command_layers(self):
        refused = [
            ("projects/LIBKVTSCL/src/modify/RebuildMode.cpp",
             "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"),
            ("projects/LIBKVTSCL/src/core/StorageCLI.h", "SYSMOD/core/src/routing/CommandRequests.h"),
            ("projects/LIBKVTSCL/src/modify/RebuildMode.cpp",
             "COMMANDMOD/catalogue/src/CatalogueField.h"),
        ]
        self.assert_planted(refused, "perform an operation instead")
        allowed = [
            # A key header; the narrowing is the command line's alone, and its tests may send.
            ("projects/LIBKVTSCL/src/modify/RebuildMode.cpp",
             "COMMANDMOD/core/src/CommandAttributeKeys.h"),
            ("browser/src/SALGlobals.cpp", "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"),
            ("projects/LIBKVTSCL/tests/ArrayMovesOverHttpTest.cpp",
             "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"),
        ]
        self.assert_planted(allowed)

    def test_the_command_lines_folders_include_only_downward(self):
        refused = [
            # (file, include): a folder the includer's is beneath.
            ("projects/LIBKVTSCL/src/core/TargetResolver.cpp", "LIBKVTSCL/src/show/ShowOperation.h"),
            ("projects/LIBKVTSCL/src/perform/CreateOpSupport.cpp", "LIBKVTSCL/src/core/Prompts.h"),
            ("projects/LIBKVTSCL/src/base/Printer.cpp", "LIBKVTSCL/src/perform/PerformOp.h"),
            ("projects/LIBKVTSCL/src/text/ValueFormatting.cpp", "LIBKVTSCL/src/modify/ModifyKeys.h"),
            ("projects/LIBKVTSCL/src/config/AddCommand.cpp", "LIBKVTSCL/src/encryption/EncryptionChecks.h"),
        ]
        self.assert_planted(refused, "(upward)")
        allowed = [
            # Downward, the top reaching every folder, and the module's tests (no product code).
            ("projects/LIBKVTSCL/src/modify/ExtendAndReenable.cpp",
             "LIBKVTSCL/src/encryption/EncryptionChecks.h"),
            ("projects/LIBKVTSCL/src/dispatch/Help.cpp", "LIBKVTSCL/src/modify/ModifyKeys.h"),
            ("projects/LIBKVTSCL/tests/GrammarTest.cpp", "LIBKVTSCL/src/dispatch/HelpSearch.h"),
        ]
        self.assert_planted(allowed)

    def test_a_folder_missing_from_the_command_lines_order_fails(self):
        path = "projects/LIBKVTSCL/src/extra/Stray.cpp"
        self.assertFalse(os.path.exists(os.path.join(ROOT, path)))
        code, out = self.check_one(path, '#include "LIBKVTSCL/src/base/Printer.h"\n')
        self.assertEqual(1, code, out)
        self.assertIn(f"{path}: lies in no folder", out)

    def test_another_modules_private_namespace_fails(self):
        cases = [
            # (file, text, what the report says)
            ("projects/LIBKVTCLIENT/src/KVTClient.cpp",
             "static bool f() { return KVTSAL_PRIVATE::Globals().console; }\n",
             "uses KVTSAL_PRIVATE, the private namespace of browser"),
            ("projects/LIBKVTCLIENT/src/BrowserLayerSeam.cpp",
             "namespace KVTSCL_PRIVATE { void Planted(); }\n",
             "uses KVTSCL_PRIVATE, the private namespace of projects/LIBKVTSCL"),
            ("browser/src/SALGlobals.cpp", "using namespace KVTSDL_PRIVATE;\n",
             "uses KVTSDL_PRIVATE"),
            ("projects/LIBKVTSDL/src/ReportRun.cpp", "namespace KVTNEW_PRIVATE {}\n",
             "uses KVTNEW_PRIVATE, which PRIVATE_OWNERS"),
        ]
        for path, text, why in cases:
            with self.subTest(path=path):
                code, out = self.plant_text(path, text)
                self.assertEqual(1, code, out)
                self.assertIn(path + ":", out)
                self.assertIn(why, out)

    def test_a_module_its_tests_and_comments_may_name_its_private_namespace(self):
        cases = [
            ("browser/src/SALGlobals.cpp", "namespace KVTSAL_PRIVATE { void Planted(); }\n"),
            ("projects/LIBKVTCLIENT/tests/ExportsTest.cpp",
             "static void f() { KVTSAL_PRIVATE::Globals(); }\n"),
            ("projects/LIBKVTCLIENT/src/KVTClient.cpp", "// KVTSAL_PRIVATE::Globals() is not ours\n"),
            ("projects/LIBKVTCLIENT/src/KVTClient.cpp", "static const int kFlags = MAP_PRIVATE;\n"),
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                code, out = self.plant_text(path, text)
                self.assertEqual(0, code, out)

    def test_tests_may_include_the_simulator_and_what_they_drive(self):
        cases = [
            ("projects/VELDMOD/core/tests/DeviceNodeTest.cpp", "sim/src/Machine.h"),
            ("sim/tests/BmicTest.cpp", "COMMANDMOD/core/src/bmic/BmicCommand.h"),
            ("bench/DeviceTreeBench.cpp", "STORAGEMOD/schema/src/array/Array.h"),
        ]
        for path, include in cases:
            with self.subTest(path=path, include=include):
                code, out = self.plant(path, include)
                self.assertEqual(0, code, out)


class Fixture(unittest.TestCase):
    """Small trees with tables of their own."""

    def check_tree(self, table, files):
        with tempfile.TemporaryDirectory() as root:
            write(root, "cmake/layers.txt", table)
            for path, text in files.items():
                write(root, path, text)
            return run_check(root)

    TABLE = "low\nmid low\nhigh mid\nsim low\ntests: sim\n"

    def test_clean_fixture_passes(self):
        code, out = self.check_tree(
            self.TABLE,
            {
                "low/src/A.h": "#pragma once\n",
                "mid/src/B.h": '#include "low/src/A.h"\n#include <vector>\n#include "B2.h"\n',
                "mid/src/B2.h": "#pragma once\n",
                "high/src/C.cpp": '#include "mid/src/B.h"\n#include "low/src/A.h"\n',
                "high/tests/CTest.cpp": '#include "sim/src/S.h"\n',
                "sim/src/S.h": '#include "low/src/A.h"\n',
            },
        )
        self.assertEqual(0, code, out)

    def test_violations_fail(self):
        cases = [
            # (table, files, what the report says)
            (self.TABLE, {"low/src/A.h": '#include "high/src/C.h"\n', "high/src/C.h": ""},
             "low/src/A.h:1: includes high/src/C.h: high is not beneath low (upward)"),
            (self.TABLE, {"mid/src/B.cpp": '\n  #  include "sim/src/S.h"\n', "sim/src/S.h": ""},
             "mid/src/B.cpp:2"),
            (self.TABLE, {"other/X.cpp": '#include "low/src/A.h"\n'},
             "lies in no folder of the layer table"),
            ("low\nmid high\nhigh low\n", {}, "mid builds on high, not listed above it"),
            ("low tests: nowhere\nmid low\n", {}, "the tests of low build on nowhere, which is not"),
            # Tests may build on a layer above their module; the module itself still may not.
            ("low tests: high\nmid low\nhigh mid\n",
             {"low/tests/ATest.cpp": '#include "high/src/C.h"\n', "high/src/C.h": "",
              "low/src/A.h": '#include "high/src/C.h"\n'},
             "low/src/A.h:1: includes high/src/C.h: high is not beneath low (upward)"),
            ("low\nsim low\nmid sim\n", {}, "mid is product code and builds on sim/"),
        ]
        for table, files, why in cases:
            with self.subTest(why=why):
                code, out = self.check_tree(table, files)
                self.assertEqual(1, code, out)
                self.assertIn(why, out)
                self.assertNotIn("ATest.cpp", out)

    def test_missing_table_is_a_usage_error(self):
        with tempfile.TemporaryDirectory() as root:
            code, out = run_check(root)
        self.assertEqual(2, code, out)


if __name__ == "__main__":
    unittest.main()
