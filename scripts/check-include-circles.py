#!/usr/bin/env python3
"""Fails, naming them, when files of src/ call into each other in a circle.

A header and its source file are one unit (store/DBAccess.h and .cpp); a unit
depends on every unit whose header it includes. A circle of units means code
that runs from one file into another and back, which the layers forbid.
Usage: scripts/check-include-circles.py [SRC_DIR]   (default: src)
"""
import collections
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
graph = collections.defaultdict(set)
for folder, _, names in os.walk(root):
    for name in names:
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.join(folder, name)
        unit = os.path.splitext(os.path.relpath(path, root))[0]
        graph[unit]
        with open(path, encoding="utf-8") as f:
            for include in re.findall(r'#include "([^"]+)"', f.read()):
                other = os.path.splitext(include)[0]
                if other != unit:
                    graph[unit].add(other)

sys.setrecursionlimit(100000)
index, low, stack, on_stack, circles = {}, {}, [], set(), []


def visit(unit):
    index[unit] = low[unit] = len(index)
    stack.append(unit)
    on_stack.add(unit)
    for other in graph.get(unit, ()):
        if other not in index:
            visit(other)
            low[unit] = min(low[unit], low[other])
        elif other in on_stack:
            low[unit] = min(low[unit], index[other])
    if low[unit] == index[unit]:
        circle = []
        while True:
            other = stack.pop()
            on_stack.discard(other)
            circle.append(other)
            if other == unit:
                break
        if len(circle) > 1:
            circles.append(sorted(circle))


for unit in list(graph):
    if unit not in index:
        visit(unit)
for circle in circles:
    print("include circle: " + " <-> ".join(circle))
sys.exit(1 if circles else 0)
