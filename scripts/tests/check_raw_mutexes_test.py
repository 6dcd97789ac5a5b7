#!/usr/bin/env python3
"""Tests of scripts/check-raw-mutexes.py: the tree as it is passes; each raw lock type planted in
product code fails, naming its file, line and type, in a small fixture and in a copy of a real
file whose router mutex is made raw again; platform/, sim/, bench/, tests/ folders, the lock
header itself, comments and strings pass."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks_support  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-raw-mutexes.py")

write = checks_support.write

RANKED = """#include "COMMON/src/Synchronization.h"

namespace Shop {
Common::Synchronization::LeafMutex g_shelves;
}  // namespace Shop
"""


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "projects/SHOP/src/Shelves.cpp", RANKED)

    def tearDown(self):
        self.tmp.cleanup()

    def test_cases(self):
        cases = [
            # (what, where, text, the types reported)
            ("a mutex", "projects/SHOP/src/Till.cpp", "\nstd::mutex g_till;\n",
             ["projects/SHOP/src/Till.cpp:2: std::mutex"]),
            ("a member of each timed and recursive kind", "launcher/src/Till.h",
             "struct Till {\n    std::timed_mutex a;\n    std::recursive_mutex b;\n"
             "    std::recursive_timed_mutex c;\n};\n",
             ["launcher/src/Till.h:2: std::timed_mutex", "launcher/src/Till.h:3: std::recursive_mutex",
              "launcher/src/Till.h:4: std::recursive_timed_mutex"]),
            ("shared ones, spelt with blanks", "browser/src/Till.cpp",
             "std::shared_mutex a;\nstd :: shared_timed_mutex b;\n",
             ["browser/src/Till.cpp:1: std::shared_mutex",
              "browser/src/Till.cpp:2: std::shared_timed_mutex"]),
            ("a guard's type names one", "projects/SHOP/src/Till.cpp",
             "void F() { std::lock_guard<std::mutex> lock(M()); }\n",
             ["projects/SHOP/src/Till.cpp:1: std::mutex"]),
            ("conditions and the C library's", "projects/SHOP/src/Till.cpp",
             "std::condition_variable a;\nstd::condition_variable_any b;\npthread_mutex_t c;\n"
             "pthread_cond_t d;\npthread_rwlock_t e;\n",
             ["projects/SHOP/src/Till.cpp:1: std::condition_variable",
              "projects/SHOP/src/Till.cpp:2: std::condition_variable_any",
              "projects/SHOP/src/Till.cpp:3: pthread_mutex_t",
              "projects/SHOP/src/Till.cpp:4: pthread_cond_t",
              "projects/SHOP/src/Till.cpp:5: pthread_rwlock_t"]),
            ("the platform plays the operating system", "platform/src/Till.cpp",
             "std::mutex g_till;\n", []),
            ("the simulator plays the hardware", "sim/src/Till.cpp", "std::mutex g_till;\n", []),
            ("a test's own", "projects/SHOP/tests/TillTest.cpp", "std::mutex g_till;\n", []),
            ("a benchmark's own", "bench/TillBench.cpp", "std::mutex g_till;\n", []),
            ("the lock header wraps them", "projects/COMMON/src/Synchronization.h",
             "class LeafMutex { std::mutex mutex_; };\n", []),
            ("a comment, a string, a longer name", "projects/SHOP/src/Till.cpp",
             "// std::mutex\nconst char* k = \"std::mutex\";\nstd::mutexes g_till;\n"
             "my::mutex g_other;\n", []),
        ]
        for what, where, text, reported in cases:
            with self.subTest(what):
                path = write(self.root, where, text)
                code, out = checks_support.run_check(SCRIPT, self.root)
                os.remove(path)
                self.assertEqual(1 if reported else 0, code, out)
                self.assertEqual(reported, [line for line in out.splitlines() if ": std::" in line
                                            or ": pthread_" in line],
                                 out)


class RealTree(unittest.TestCase):
    def test_the_tree_declares_no_raw_lock(self):
        code, out = checks_support.run_check(SCRIPT, ROOT)
        self.assertEqual(0, code, out)

    def test_the_router_mutex_made_raw_again_fails(self):
        relative = "projects/LIBKVTCLIENT/src/httphandler/HTTPHandler.cpp"
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, os.path.dirname(relative)))
            with open(os.path.join(ROOT, relative), encoding="utf-8") as stream:
                text = stream.read()
            ranked = "Common::Synchronization::RouterMutex g_routerMutex;"
            self.assertIn(ranked, text)
            write(tmp, relative, text)
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(0, code, out)
            write(tmp, relative, text.replace(ranked, "std::mutex g_routerMutex;"))
            code, out = checks_support.run_check(SCRIPT, tmp)
            self.assertEqual(1, code, out)
            line = text[:text.index(ranked)].count("\n") + 1
            self.assertIn("%s:%d: std::mutex\n" % (relative, line), out)


if __name__ == "__main__":
    unittest.main()
