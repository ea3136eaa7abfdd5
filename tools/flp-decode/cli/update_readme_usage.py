#!/usr/bin/env python3
"""Writes the text flp-decode --help prints into the usage block of its
README, the fenced block after the line "This is the text of
`flp-decode --help`:". The usage is made from the option table
(option_table.cpp): after a row changes, build, then run this.

Usage: update_readme_usage.py [--check] [FLP_DECODE [README]]

FLP_DECODE is build/host/tools/flp-decode/flp-decode by default, README
the tool's README.md. With --check nothing is written: the status is 1,
and the lines that differ are said, when the README is not up to date.
"""
import difflib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
ROOT = os.path.dirname(os.path.dirname(TOOL))
INTRO = "This is the text of `flp-decode --help`:"
FENCE = "```"


def usage_block(lines):
    """The first and the last index of the block's lines (after the intro's
    opening fence, up to its closing one)."""
    start = lines.index(INTRO + "\n")
    opening = next(i for i in range(start + 1, len(lines)) if lines[i] == FENCE + "\n")
    closing = next(i for i in range(opening + 1, len(lines)) if lines[i] == FENCE + "\n")
    return opening + 1, closing


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) > 2 or any(a.startswith("-") for a in args):
        sys.stderr.write(__doc__)
        return 2
    tool = args[0] if args else os.path.join(ROOT, "build/host/tools/flp-decode/flp-decode")
    readme = args[1] if len(args) > 1 else os.path.join(TOOL, "README.md")
    usage = subprocess.run([tool, "--help"], check=True, stdout=subprocess.PIPE).stdout.decode()
    with open(readme, encoding="utf-8") as f:
        lines = f.readlines()
    first, last = usage_block(lines)
    wanted = lines[:first] + usage.splitlines(keepends=True) + lines[last:]
    if wanted == lines:
        return 0
    if check:
        sys.stdout.writelines(difflib.unified_diff(lines, wanted, readme, "flp-decode --help"))
        return 1
    with open(readme, "w", encoding="utf-8") as f:
        f.writelines(wanted)
    print("wrote the usage of", tool, "into", readme)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
