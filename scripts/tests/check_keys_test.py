#!/usr/bin/env python3
"""Tests of scripts/check-keys.py: the tree as it is passes; a key planted without a text, in a copy
of the tree's product code or through one of its run-time builders, fails with the key and the
file named; keys outside product code and image keys do not count."""

import contextlib
import functools
import importlib.util
import io
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-keys.py")
COPIED = (".h", ".hpp", ".inl", ".cpp", ".js", ".htm", ".json")


def run_check(root, *extra):
    return checks_support.run_check(SCRIPT, root, *extra)


def load_checker():
    """The check as a module, keeping what each file gives (scan_file depends on its arguments
    alone), so that a run after an edit parses again only the file edited."""
    spec = importlib.util.spec_from_file_location("check_keys", SCRIPT)
    checker = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(checker)
    checker.scan_file = functools.lru_cache(maxsize=None)(checker.scan_file)
    return checker


class RealTree(unittest.TestCase):
    """A copy of the repository's sources, page files and string tables."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = cls.tmp.name
        for top, dirs, files in os.walk(ROOT):
            rel = os.path.relpath(top, ROOT)
            dirs[:] = [
                d
                for d in dirs
                if not d.startswith(".")
                and d != "node_modules"
                and not (rel == "." and d.startswith("build"))
            ]
            for name in files:
                if name.endswith(COPIED):
                    os.makedirs(os.path.join(cls.root, rel), exist_ok=True)
                    shutil.copy(os.path.join(top, name), os.path.join(cls.root, rel, name))
        cls.checker = load_checker()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_check(self):
        """(exit status, output) of the check over the copy, run in this process."""
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            code = self.checker.main(["--root", self.root])
        return code, out.getvalue()

    def edit(self, path, change):
        """Runs the check with `change` (text -> text) applied to a copy of `path`, then restores
        the file."""
        full = os.path.join(self.root, path)
        self.assertTrue(os.path.isfile(full), path)
        with open(full, encoding="utf-8") as stream:
            original = stream.read()
        try:
            changed = change(original)
            self.assertNotEqual(original, changed, f"the edit did not apply to {path}")
            with open(full, "w", encoding="utf-8") as stream:
                stream.write(changed)
            return self.run_check()
        finally:
            with open(full, "w", encoding="utf-8") as stream:
                stream.write(original)

    def append(self, path, text):
        return self.edit(path, lambda original: original + text)

    def test_every_key_of_the_tree_has_a_text(self):
        code, out = run_check(self.root)
        self.assertEqual(0, code, out)

    def test_planted_keys_without_a_text_fail(self):
        cases = [
            # (file, planted text, missing key)
            ("browser/src/views/ArrayDetails.cpp",
             'const char* g_planted = "STR_PLANTED_LABEL|";\n', "STR_PLANTED_LABEL"),
            ("browser/src/views/ArrayDetails.cpp",
             'std::string g_nested = "<0strip>|[STR_PLANTED_NESTED|4]";\n', "STR_PLANTED_NESTED"),
            ("projects/STORAGEMOD/schema/src/common/SchemaKeys.h",
             "KVT_SCHEMA_KEY(ATTR_VALUE_PLANTED_STATE)\n", "ATTR_VALUE_PLANTED_STATE"),
            ("browser/src/operations/OperationCatalogue.cpp",
             'const char* g_planted = "OPERATION_WRITE_PLANTED";\n', "OPERATION_WRITE_PLANTED"),
            ("htmlroot/KVT1/kvt.js", "\nconst planted = 'GUI_PLANTED_BUTTON';\n",
             "GUI_PLANTED_BUTTON"),
            ("projects/STORAGEMOD/operations/src/reads/controller/PublishRaidFeatureSupport.cpp",
             "void PlantedFlag(Schema::ArrayController& c) {\n"
             "    Rows::SetYesNo(c, ATTR_NAME_PLANTED_FLAG, true);\n}\n",
             "ATTR_VALUE_PLANTED_FLAG_TRUE"),
        ]
        for path, text, key in cases:
            with self.subTest(key=key):
                code, out = self.append(path, text)
                self.assertEqual(1, code, out)
                self.assertRegex(out, re.escape(key) + r"\s+\(" + re.escape(path))

    def test_a_new_row_of_a_builder_table_needs_its_text(self):
        cases = [
            ("projects/STORAGEMOD/schema/src/controller/ControllerValueTexts.cpp",
             '"NVME_ONLY"};', '"NVME_ONLY", "PLANTED_ONLY"};',
             "ATTR_VALUE_DRIVE_TYPE_MIXING_PLANTED_ONLY"),
            ("projects/STORAGEMOD/operations/src/reads/controller/PublishControllerParameters.cpp",
             '{"NONE", "FREEZE", "ANTIFREEZE", "NONE"}',
             '{"NONE", "FREEZE", "ANTIFREEZE", "PLANTED"}',
             "ATTR_VALUE_PENDING_SANITIZE_LOCK_PLANTED"),
            ("browser/src/operations/OperationCatalogue.cpp",
             '{"OPERATION_WRITE_HEAL_ARRAY", ""},',
             '{"OPERATION_WRITE_HEAL_ARRAY", ""},\n    {"OPERATION_WRITE_PLANTED_HEAL", ""},',
             "STR_OP_HINT_WRITE_PLANTED_HEAL"),
        ]
        for path, old, new, key in cases:
            with self.subTest(key=key):
                code, out = self.edit(path, lambda text, old=old, new=new: text.replace(old, new))
                self.assertEqual(1, code, out)
                self.assertIn(key, out)

    def test_a_builder_the_check_does_not_know_fails(self):
        cases = [
            ('std::string PlantedKey(const std::string& v) { return "STR_PLANTED_" + v; }\n',
             "a key prefix no builder accounts for: STR_PLANTED_"),
            ('std::string PlantedKey(const std::string& k) { return k + "_PLANTED"; }\n',
             "a key suffix no builder accounts for: _PLANTED"),
        ]
        for text, why in cases:
            with self.subTest(why=why):
                code, out = self.append("browser/src/views/ArrayDetails.cpp", text)
                self.assertEqual(1, code, out)
                self.assertIn("browser/src/views/ArrayDetails.cpp:", out)
                self.assertIn(why, out)

    def test_keys_outside_product_code_images_and_comments_do_not_count(self):
        cases = [
            ("browser/tests/PlantedTest.cpp", 'const char* k = "STR_PLANTED_IN_TEST";\n'),
            ("sim/src/Planted.cpp", 'const char* k = "STR_PLANTED_IN_SIM";\n'),
            ("bench/Planted.cpp", 'const char* k = "STR_PLANTED_IN_BENCH";\n'),
            ("browser/src/views/ArrayDetails.cpp", 'const char* g_icon = "ICON_PLANTED";\n'),
            ("browser/src/views/ArrayDetails.cpp", '// "STR_PLANTED_IN_COMMENT"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                full = os.path.join(self.root, path)
                existed = os.path.exists(full)
                if existed:
                    code, out = self.append(path, text)
                else:
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w", encoding="utf-8") as stream:
                        stream.write(text)
                    try:
                        code, out = self.run_check()
                    finally:
                        os.remove(full)
                self.assertEqual(0, code, out)

    def test_a_text_that_drops_a_parameter_fails(self):
        # The port's name is STR_PORT_NAME's parameter: a text without {1} loses it.
        code, out = self.edit(
            "htmlroot/strings/HStrings.json",
            lambda text: text.replace('"STR_PORT_NAME":"Port {1}"', '"STR_PORT_NAME":"Port"'),
        )
        self.assertEqual(1, code, out)
        self.assertIn("STR_PORT_NAME  (browser/src/views/", out)
        self.assertIn("its text places no {1}", out)

    def test_the_command_line_catalogue_needs_its_keys(self):
        keys_file = "projects/LIBKVTSCL/src/text/CLIKeys.h"
        engine_file = "projects/LIBKVTSCL/src/base/Printer.cpp"
        catalogue = "CLIStrings.json"
        cases = [
            # (file, planted text, missing key, the table named)
            # A key of the engine's macro needs a catalogue text, even one the page table has.
            (keys_file, "KVT_CLI_KEY(STR_YES)\n", "STR_YES", catalogue),
            (keys_file, "KVT_CLI_KEY(STR_CLI_PLANTED_MESSAGE)\n", "STR_CLI_PLANTED_MESSAGE",
             catalogue),
            # A status or reason key anywhere in product code: the engine prints it.
            ("browser/src/views/ArrayDetails.cpp",
             'const char* g_planted = "ATTR_VALUE_UNAVAILABLE_REASON_PLANTED";\n',
             "ATTR_VALUE_UNAVAILABLE_REASON_PLANTED", catalogue),
            # Another key of the engine: a text in either table.
            (engine_file, 'const char* g_planted = "STR_PLANTED_ENGINE_KEY";\n',
             "STR_PLANTED_ENGINE_KEY", "HStrings.json or " + catalogue),
        ]
        for path, text, key, table in cases:
            with self.subTest(key=key):
                code, out = self.append(path, text)
                self.assertEqual(1, code, out)
                self.assertRegex(out, re.escape(key) + r"\s+\(" + re.escape(path))
                self.assertIn("no text in htmlroot/strings/" + table, out)

        # A status key the page table has a text for but the catalogue has not.
        catalogue = "htmlroot/strings/CLIStrings.json"
        code, out = self.edit(catalogue, lambda t: t.replace('"ATTR_VALUE_STATUS_OK":"OK",\n', ""))
        self.assertEqual(1, code, out)
        self.assertIn("ATTR_VALUE_STATUS_OK", out)
        self.assertIn("no text in " + catalogue, out)

    def test_an_engine_key_may_take_its_text_from_either_table(self):
        # STR_YES has a page text; the catalogue's status texts serve the engine alone.
        code, out = self.append("projects/LIBKVTSCL/src/base/Printer.cpp",
                                'const char* g_a = "STR_YES";\nconst char* g_b = "STR_MB";\n')
        self.assertEqual(0, code, out)

    def test_a_malformed_catalogue_fails(self):
        catalogue = "htmlroot/strings/CLIStrings.json"
        cases = [
            ('"ATTR_VALUE_STATUS_OK":"OK",\n', '"ATTR_VALUE_STATUS_OK":"OK",\n"ATTR_VALUE_STATUS_OK":"Ok",\n',
             "ATTR_VALUE_STATUS_OK: listed twice in " + catalogue),
            ("<0read>% read", "<0 read>% read", "is not <digit name>: <0 read>"),
            ("<1write>% write", "<1write% write", "is not <digit name>: <1write% write"),
        ]
        for old, new, why in cases:
            with self.subTest(why=why):
                code, out = self.edit(catalogue, lambda t, old=old, new=new: t.replace(old, new))
                self.assertEqual(1, code, out)
                self.assertIn(why, out)

    def test_the_planted_key_passes_once_the_table_has_its_text(self):
        table = "htmlroot/strings/HStrings.json"
        source = "browser/src/views/ArrayDetails.cpp"
        full_table = os.path.join(self.root, table)
        with open(full_table, encoding="utf-8") as stream:
            original = stream.read()
        try:
            with open(full_table, "w", encoding="utf-8") as stream:
                stream.write(original.replace("{\n", '{\n"STR_PLANTED_LABEL":"Planted {1}",\n', 1))
            code, out = self.append(source, 'const char* g_planted = "STR_PLANTED_LABEL|";\n')
            self.assertEqual(0, code, out)
        finally:
            with open(full_table, "w", encoding="utf-8") as stream:
                stream.write(original)


if __name__ == "__main__":
    unittest.main()
