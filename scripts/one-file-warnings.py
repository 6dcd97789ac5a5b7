#!/usr/bin/env python3
"""Compiles the C++ sources a change touched one file at a time, as scripts/run.sh builds them, with
the flags of a build tree that may compile in unity batches (CI's), and fails on any warning.

A unity batch compiles up to 64 files as one translation unit: what GCC inlines, and so what its
flow-dependent warnings find (-Wmaybe-uninitialized above all), depends on the whole batch,
so a file can warn alone and not in its batch. A whole build one file at a time costs what the
unity build saves; the files a change touched cost seconds each. Each is compiled with the flags of
its batch (its target's), the object thrown away.

usage: scripts/one-file-warnings.py [--root ROOT] BUILD_DIR [BASE]
  ROOT       the repository (default: the one holding this script)
  BUILD_DIR  a configured build tree (its compile_commands.json), unity or not
  BASE       the revision the change starts from; default KVT_WARNINGS_BASE, else HEAD's first
             parent (for a merge: what the merged branch changed). Each .cpp added or changed since
             BASE that the tree compiles is compiled. KVT_JOBS files compile side by side.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+\.cpp)"', re.MULTILINE)


def commands_by_source(build):
    """Each source file the tree compiles -> (arguments, directory, the file its command names)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    found = {}
    for entry in entries:
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        named = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        sources = [named]
        # A unity batch names its sources by the includes it holds.
        if re.search(r"unity_\d+_cxx\.cxx$", named) and os.path.exists(named):
            with open(named, encoding="utf-8") as batch:
                sources = [os.path.normpath(p) for p in UNITY_INCLUDE.findall(batch.read())]
        for source in sources:
            found[source] = (arguments, entry["directory"], named)
    return found


def changed_sources(root, base):
    out = subprocess.run(
        ["git", "-C", root, "diff", "--name-only", "--diff-filter=AMR", base, "HEAD", "--", "*.cpp"],
        check=True, capture_output=True, text=True).stdout
    return [os.path.normpath(os.path.join(root, line)) for line in out.splitlines() if line]


def alone(arguments, directory, named, source):
    """The batch's command for source alone: its object and dependency files go nowhere."""
    command, skip = [], 0
    for argument in arguments:
        if skip:
            skip -= 1
            continue
        if argument in ("-MT", "-MF", "-MQ"):
            skip = 1
        elif argument == "-o":
            command += ["-o", os.devnull]
            skip = 1
        elif argument in ("-MD", "-MMD"):
            continue
        elif os.path.normpath(os.path.join(directory, argument)) == named:
            command.append(source)
        else:
            command.append(argument)
    return command


def compile_alone(job):
    source, (arguments, directory, named) = job
    run = subprocess.run(alone(arguments, directory, named, source), cwd=directory,
                         capture_output=True, text=True)
    said = run.stderr + run.stdout
    return source, run.returncode != 0 or "warning:" in said, said


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("build")
    parser.add_argument("base", nargs="?", default=os.environ.get("KVT_WARNINGS_BASE", "HEAD^1"))
    args = parser.parse_args()
    root, build, base = os.path.abspath(args.root), os.path.abspath(args.build), args.base
    if subprocess.run(["git", "-C", root, "rev-parse", "--verify", "--quiet", base + "^{commit}"],
                      capture_output=True).returncode != 0:
        print(f"one-file-warnings: no revision {base} to start from: nothing compiled")
        return 0
    commands = commands_by_source(build)
    jobs = [(source, commands[source]) for source in changed_sources(root, base)
            if source in commands]
    workers = max(1, int(os.environ.get("KVT_JOBS", "1")))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for source, warned, said in pool.map(compile_alone, jobs):
            if warned:
                failed += 1
                print(f"one-file-warnings: {os.path.relpath(source, root)} warns compiled alone:")
                print(said)
    print(f"one-file-warnings: {len(jobs)} file(s) changed since {base} compiled alone, "
          f"{failed} with a warning")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
