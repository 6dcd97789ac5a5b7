"""What the tests of the scripts/check-*.py scripts share: running a check on a tree, and writing
the files of a fixture."""

import os
import subprocess
import sys


def run_check(script, root, *extra):
    """(exit status, stdout and stderr) of `script --root root extra...`."""
    done = subprocess.run(
        [sys.executable, script, "--root", root, *extra], capture_output=True, text=True,
        check=False
    )
    return done.returncode, done.stdout + done.stderr


def write(root, path, text):
    """Writes text to root/path, making its folders; answers the full path."""
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as stream:
        stream.write(text)
    return full
