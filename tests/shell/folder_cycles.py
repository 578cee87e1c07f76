#!/usr/bin/env python3
"""Fails when the folders of src/ include each other in a cycle.

The build keeps includes from pointing up a layer (cmake/engine_layers.cmake); inside one layer
folders may include each other, and this check keeps that a one-way street too. Every
`#include "folder/file.h"` of a file under src/<folder>/ is an edge between two folders; the files
of src/ itself (main.cpp, lib.*) count as the folder ".". Usage: folder_cycles.py <src folder>.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(relative_path):
    parts = relative_path.split(os.sep)
    if len(parts) == 1:
        return "."
    if parts[0] == "platform" and len(parts) > 2 and parts[1] == "shell":
        return "platform/shell"
    return parts[0]


def include_edges(src):
    edges = {}
    for directory, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            source = folder_of(os.path.relpath(path, src))
            with open(path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    match = INCLUDE.match(line)
                    if not match or not os.path.exists(os.path.join(src, match.group(1))):
                        continue
                    target = folder_of(match.group(1))
                    if target != source:
                        edges.setdefault(source, {}).setdefault(target, path)
    return edges


def find_cycle(edges):
    """One cycle as a list of folders, or None."""
    state = {}
    stack = []

    def visit(folder):
        state[folder] = "open"
        stack.append(folder)
        for target in sorted(edges.get(folder, {})):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        stack.pop()
        state[folder] = "done"
        return None

    for folder in sorted(edges):
        if folder not in state:
            found = visit(folder)
            if found:
                return found
    return None


def main():
    src = sys.argv[1]
    edges = include_edges(src)
    cycle = find_cycle(edges)
    if cycle is None:
        print(f"No include cycle between the {len(edges)} including folders of {src}.")
        return 0
    print("Folders include each other in a cycle: " + " -> ".join(cycle))
    for source, target in zip(cycle, cycle[1:]):
        print(f"  {source} -> {target}: {os.path.relpath(edges[source][target], src)}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
