#!/usr/bin/env python3
"""Reads an strace log, in the folder the traced run ran in, (strace -f -e trace=openat,open,fsync,fdatasync,rename,renameat,renameat2,close)
and checks that every file renamed into place was synced before its rename, and its folder
after: a power loss then leaves the old file or the new one whole, never an empty or torn one.
Prints one line per rename; exits 1 naming the first that was not synced, 2 if none was seen.
Usage: synced_rename.py TRACE"""
import os
import re
import sys

call = re.compile(r'^(?:\[pid\s+)?(\d+)\]?\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
quoted = re.compile(r'"((?:[^"\\]|\\.)*)"')


def main(path):
    fds = {}            # (pid's fd table is shared by threads: one table) fd -> path opened
    synced = []         # paths synced, in order, with the step they were synced at
    renames = []
    for step, line in enumerate(open(path, encoding='utf-8', errors='replace')):
        m = call.match(line.strip())
        if not m or int(m.group(4)) < 0:
            continue
        name, args, result = m.group(2), m.group(3), int(m.group(4))
        names = quoted.findall(args)
        if name in ('open', 'openat') and names:
            fds[result] = os.path.abspath(names[0])
        elif name in ('fsync', 'fdatasync'):
            fd = int(args.split(',')[0])
            synced.append((step, fds.get(fd)))
        elif name == 'close':
            fds.pop(int(args.split(',')[0]), None)
        elif name.startswith('rename') and len(names) >= 2:
            renames.append((step, os.path.abspath(names[0]), os.path.abspath(names[1])))
    if not renames:
        print('no rename seen')
        return 2
    for step, source, target in renames:
        before = any(s < step and p == source for s, p in synced)
        folder = os.path.dirname(target)
        after = any(s > step and p == folder for s, p in synced)
        print(f'{source} -> {target}: synced before {before}, folder {folder} synced after {after}')
        if not before or not after:
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
