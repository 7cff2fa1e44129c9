#!/usr/bin/env python3
"""Checks that no header of src/ includes itself again through others: a circle of
modules (a header and its .cpp count as one) fails with the circle named. The layers'
own rule, that no folder includes from one above it, is kept by the build
(cmake/layers.cmake)."""
import re
import sys
from pathlib import Path

SRC = Path(__file__).resolve().parent.parent / "src"


def module(path):
    return str(path.relative_to(SRC).with_suffix(""))


def main():
    edges = {}
    for path in sorted(SRC.rglob("*.[ch]pp")):
        for included in re.findall(r'^#include "([^"]+)"', path.read_text(), re.M):
            target = SRC / included
            if target.exists() and module(target) != module(path):
                edges.setdefault(module(path), set()).add(module(target))
    state, circles = {}, []

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for neighbour in sorted(edges.get(node, ())):
            if state.get(neighbour) == "open":
                circles.append(trail[trail.index(neighbour):] + [neighbour])
            elif neighbour not in state:
                visit(neighbour, trail)
        trail.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node, [])
    for circle in circles:
        print("check-includes: a circle: " + " -> ".join(circle), file=sys.stderr)
    if circles:
        return 1
    print(f"check-includes: {len(edges)} modules of src/, no include circle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
