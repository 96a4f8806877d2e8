#!/usr/bin/env python3
"""library_includes_test.py TABLE SRC: every #include of a folder's header
under SRC ("store/arena.h") comes from a library or program that links
that folder's library (quorvander_store), or from the folder itself; the
libraries depend on each other without a cycle; every folder has its
library, and every source file is built by one of the listed targets.

TABLE is what the build declares, one target a line, tab-separated:
name, source folder, sources (;-separated), linked libraries (;-separated).
A library's files are its sources and the headers of its folder.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def read_table(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, source_dir, sources, links = line.split("\t")
            sources = [os.path.realpath(os.path.join(source_dir, s)) for s in sources.split(";") if s]
            targets[name] = (sources, [l for l in links.split(";") if l])
    return targets


def cycle(graph):
    """A list of libraries that depend on each other in a circle, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in graph.get(node, ()):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    table_path, src = sys.argv[1], os.path.realpath(sys.argv[2])
    targets = read_table(table_path)
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    problems = []

    built = {s for sources, _ in targets.values() for s in sources}
    for folder in folders:
        if "quorvander_" + folder not in targets:
            problems.append(f"src/{folder} has no library quorvander_{folder}")
        for name in sorted(os.listdir(os.path.join(src, folder))):
            path = os.path.join(src, folder, name)
            if name.endswith(".cpp") and path not in built:
                problems.append(f"src/{folder}/{name} is in no library or program")

    graph = {}
    for target, (sources, links) in sorted(targets.items()):
        graph[target] = [l for l in links if l in targets and l.startswith("quorvander_")]
        files = list(sources)
        if target.startswith("quorvander_"):
            folder = os.path.join(src, target[len("quorvander_"):])
            if os.path.isdir(folder):
                files += [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".h")]
        for path in files:
            shown = os.path.relpath(path, os.path.dirname(src))
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    if ".." in header.split("/"):
                        problems.append(f"{shown}:{number}: #include \"{header}\" climbs out of its folder")
                        continue
                    first = header.split("/")[0]
                    if "/" not in header or first not in folders:
                        continue
                    library = "quorvander_" + first
                    if library != target and library not in links:
                        problems.append(f"{shown}:{number}: #include \"{header}\", but {target} "
                                        f"does not link {library}")

    circle = cycle(graph)
    if circle:
        problems.append("the libraries depend on each other in a circle: " + " -> ".join(circle))

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s); the libraries and their dependencies are declared "
              "in cmake/QuorvanderLibraries.cmake")
        return 1
    print(f"{len(targets)} targets, {len(folders)} folders: every include is a declared dependency")
    return 0


if __name__ == "__main__":
    sys.exit(main())
