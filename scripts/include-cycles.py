#!/usr/bin/python3
"""Include cycles among the tree's own files: a module is a header with its sources (x.h,
x.cpp), and module A depends on B when a file of A includes B's header. Prints each group of
modules that include each other round, with the includes that close it.
  scripts/include-cycles.py [repo-dir] [folder ...]   (default: the whole tree)"""
import os, re, sys
from collections import defaultdict

root = sys.argv[1] if len(sys.argv) > 1 else "."
dirs = sys.argv[2:] or ["."]
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
files = []
for d in dirs:
    for base, subdirs, names in os.walk(os.path.join(root, d)):
        subdirs[:] = [s for s in subdirs if s not in ("build", ".git", "node_modules")]
        for n in names:
            if n.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inc")):
                files.append(os.path.relpath(os.path.join(base, n), root))
# every header of the whole tree, by each of its path suffixes
by_suffix = defaultdict(set)
for base, subdirs, names in os.walk(root):
    subdirs[:] = [s for s in subdirs if s not in ("build", ".git", "node_modules")]
    for n in names:
        if n.endswith((".h", ".hpp", ".inc")):
            rel = os.path.relpath(os.path.join(base, n), root)
            parts = rel.split(os.sep)
            for i in range(len(parts)):
                by_suffix["/".join(parts[i:])].add(rel)

def module(path):
    return os.path.splitext(path)[0]

edges = defaultdict(set)
why = {}
for f in files:
    here = os.path.dirname(f)
    for line in open(os.path.join(root, f), errors="replace"):
        m = include.match(line)
        if not m:
            continue
        name = m.group(1)
        local = os.path.normpath(os.path.join(here, name))
        targets = {local} if local in by_suffix.get(os.path.basename(name), set()) or os.path.exists(os.path.join(root, local)) else by_suffix.get(name, set())
        if len(targets) != 1:
            continue  # a system header, or one the name does not pick out
        (target,) = targets
        a, b = module(f), module(target)
        if a != b:
            edges[a].add(b)
            why.setdefault((a, b), f"{f} includes {name}")

# Tarjan's strongly connected components
index, low, stack, on, groups, counter = {}, {}, [], set(), [], [0]
sys.setrecursionlimit(100000)
def visit(v):
    index[v] = low[v] = counter[0]; counter[0] += 1
    stack.append(v); on.add(v)
    for w in edges[v]:
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        group = []
        while True:
            w = stack.pop(); on.discard(w); group.append(w)
            if w == v:
                break
        if len(group) > 1:
            groups.append(sorted(group))
for v in list(edges):
    if v not in index:
        visit(v)
print(f"{len(files)} files, {len(edges)} modules with includes, {len(groups)} cycle(s)")
for g in groups:
    print("cycle:", " <-> ".join(g))
    for a in g:
        for b in sorted(edges[a]):
            if b in g:
                print("   ", why[(a, b)])
