#!/usr/bin/python3
"""Checks the folder include graph of the product code against the allowed
directions written in the README's layout section (the block after the line
"<!-- layers -->"), and that those directions have no cycle. A folder's
Internal.h is for that folder alone.

Usage: check_layers.py [SOURCE_DIR]   (exit 1 on a violation)
"""

import os
import re
import sys

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
NOT_PRODUCT = {'tests', 'bench', 'build', 'assets', 'scripts', 'cmake'}


def allowed_directions():
    with open(os.path.join(SOURCE, 'README.md'), encoding='utf-8') as f:
        text = f.read()
    marker = text.index('<!-- layers -->')
    block = re.search(r'```\n(.*?)```', text[marker:], re.S).group(1)
    allowed = {}
    for line in block.splitlines():
        words = line.split()
        if words:
            allowed[words[0].rstrip('/')] = {w.rstrip('/') for w in words[1:] if not w.startswith('(')}
    return allowed


def includes():
    """(folder, included folder, header within it, file) for every quoted
    include of product code."""
    for folder, _, files in os.walk(SOURCE):
        rel = os.path.relpath(folder, SOURCE)
        top = rel.split(os.sep)[0]
        if top.startswith('.') or top.startswith('build') or top in NOT_PRODUCT or rel == '.':
            continue
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8') as f:
                for m in re.finditer(r'^#include "([^"/]+)/([^"]*)"', f.read(), re.M):
                    yield top, m.group(1), m.group(2), os.path.relpath(path, SOURCE)


def cycle(graph):
    state = {}

    def visit(node, path):
        state[node] = 'open'
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 'open':
                return path + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = 'done'
        return None
    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    allowed = allowed_directions()
    problems = []
    loop = cycle(allowed)
    if loop:
        problems.append('the allowed directions have a cycle: ' + ' -> '.join(loop))
    for folder, target, header, path in includes():
        if folder == target:
            continue
        if os.path.basename(header) == 'Internal.h':
            problems.append(f'{path}: {target}/{header} is for {target}/ alone')
            continue
        if folder not in allowed:
            problems.append(f'{path}: folder {folder}/ is not in the README\'s layout')
        elif target not in allowed[folder]:
            problems.append(f'{path}: {folder}/ may not include {target}/')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
