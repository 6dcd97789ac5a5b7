#!/usr/bin/env python3
"""Prints what the tests that failed in the last ctest run of a build tree printed: the lines that
name a failure and the end of each test's output. ctest shows a failed test's output as it ends,
among the others; a run's record often keeps only its last lines, so this repeats it there."""
import re
import sys
from pathlib import Path

# A verify-mode difference (KVT_VERIFY_REUSE=1) too: "kvt: reused ... differs from a fresh read".
FAILURE = re.compile(r': Failure$|\[  FAILED  \]|^not ok |error:|ERROR: |Assertion|^.*:\d+: '
                     r'|differs from a fresh read')


def main() -> int:
    temporary = Path(sys.argv[1]) / 'Testing' / 'Temporary'
    try:
        failed = [line.split(':', 1)[1].strip()
                  for line in (temporary / 'LastTestsFailed.log').read_text().splitlines()
                  if ':' in line]
        log = (temporary / 'LastTest.log').read_text(errors='replace')
    except OSError:
        return 0
    for name in failed:
        start = log.find('"%s" start time:' % name)
        begin = log.find('Output:\n', start)
        end = log.find('<end of output>', begin)
        if start < 0 or begin < 0 or end < 0:
            continue
        lines = log[begin:end].splitlines()[2:]
        print('== %s: its failures' % name)
        for line in [l for l in lines if FAILURE.search(l)][:40]:
            print('  ' + line[:300])
        print('== %s: its last lines' % name)
        for line in lines[-40:]:
            print('  ' + line[:300])
    return 0


if __name__ == '__main__':
    sys.exit(main())
