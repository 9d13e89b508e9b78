#!/usr/bin/env python3
"""The folders of the source tree and the include arrows between them,
read from the code.

  tools/include_graph.py --check     fail (exit 1) on an include that breaks
                                     the layering, one line each
  tools/include_graph.py --dot       the folder graph in Graphviz's language
  tools/include_graph.py --write     docs/architecture.dot and, with Graphviz
                                     installed, docs/architecture.svg from it
                                     (arrows implied by others left out)
  tools/include_graph.py --check-drawn  fail when docs/architecture.dot is
                                     not the graph the code has

The layering: each product folder has a layer, and includes only folders of
lower layers (app/ and creature/, the modeler's own two halves, may include
each other). ranges/ is the GL-free planning: no file it includes, directly
or through other headers, is GL-side. render/ and trace/ are
modeler-render's and modeler-raytrace's own folders: only their files and the
tests include them.
"""
import argparse
import os
import re
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Product folders from the bottom up; a folder may include those of lower
# layers. Folders sharing a layer may not include one another, except as a
# group listed in MUTUAL.
LAYERS = [
    ["base"],
    ["io", "cli"],
    ["view", "draw", "video", "raytrace"],
    ["mesh", "rayscene"],
    ["app", "creature"],
    ["ranges"],
    ["capture"],
    ["workers"],
    ["render", "trace"],
]
MUTUAL = [{"app", "creature"}]
# Folders that may include any product folder: the tests, benchmarks and fuzzers.
CONSUMERS = ["tests", "bench", "fuzz", "tools"]
# The programs' own folders: only their files and the tests include them.
PROGRAMS = ["render", "trace"]

# What the GL-free planning must never reach.
GL_SIDE_FOLDERS = {"view", "draw", "app", "creature", "capture", "workers", "render", "trace"}
GL_SIDE_FILES = {"mesh/MeshCapture.h", "mesh/GlLights.h", "io/FrameCapture.h"}
GL_SYSTEM_HEADER = re.compile(r"^(GL|EGL|GLES\d*|KHR|FL)/")
GL_FREE = "ranges"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")


def layer_of(folder):
    for rank, folders in enumerate(LAYERS):
        if folder in folders:
            return rank
    return None


def source_files():
    """Every source file of the product and its consumers, relative to the top."""
    folders = [f for layer in LAYERS for f in layer] + CONSUMERS
    for folder in folders:
        for root, dirs, files in os.walk(os.path.join(REPO, folder)):
            dirs[:] = [d for d in dirs if d not in ("node_modules", "corpus")]
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(root, name), REPO)


def includes_of(path):
    """(quoted, target) for each include of the file."""
    with open(os.path.join(REPO, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    return [(kind == '"', target) for kind, target in INCLUDE.findall(text)]


def project_include(target):
    """The folder of a quoted include that names one of ours, else None."""
    folder = target.split("/", 1)[0]
    if "/" in target and os.path.exists(os.path.join(REPO, target)):
        return folder
    return None


def folder_edges(files):
    """{(from, to): count} over quoted includes between different folders."""
    edges = {}
    for path in files:
        source = path.split("/", 1)[0]
        if source in CONSUMERS:
            continue
        for quoted, target in includes_of(path):
            to = project_include(target) if quoted else None
            if to is not None and to != source:
                edges[(source, to)] = edges.get((source, to), 0) + 1
    return edges


def layering_errors(files):
    errors = []
    for path in files:
        source = path.split("/", 1)[0]
        for quoted, target in includes_of(path):
            to = project_include(target) if quoted else None
            if to is None or to == source:
                continue
            if to in PROGRAMS and source != "tests":
                errors.append(f"{path}: includes {target}: only {to}/ and the tests include {to}/")
                continue
            if source in CONSUMERS:
                continue
            mutual = any(source in group and to in group for group in MUTUAL)
            if not mutual and not layer_of(to) < layer_of(source):
                errors.append(f"{path}: includes {target}: {source}/ may include only folders below it")
    errors += gl_free_errors(files)
    return errors


def gl_free_errors(files):
    """Every GL-side file or system header the GL-free folder reaches."""
    errors = []
    for path in files:
        if not path.startswith(GL_FREE + "/"):
            continue
        seen, pending = set(), [path]
        while pending:
            current = pending.pop()
            if current in seen:
                continue
            seen.add(current)
            for quoted, target in includes_of(current):
                if not quoted:
                    if GL_SYSTEM_HEADER.match(target):
                        errors.append(f"{path}: reaches <{target}> through {current}: {GL_FREE}/ stays GL-free")
                    continue
                if project_include(target) is None:
                    continue
                if target.split("/", 1)[0] in GL_SIDE_FOLDERS or target in GL_SIDE_FILES:
                    errors.append(f"{path}: reaches {target} through {current}: {GL_FREE}/ stays GL-free")
                    continue
                pending.append(target)
    return errors


def dot_text(edges):
    lines = [
        "// The folders of the source tree and their include arrows, drawn by",
        "// tools/include_graph.py --write from the code; do not edit by hand.",
        "digraph folders {",
        "  rankdir=BT;",
        '  node [shape=box, fontname="Helvetica", fontsize=11];',
        '  edge [color="#555555", arrowsize=0.6];',
    ]
    for rank, folders in enumerate(LAYERS):
        names = " ".join(f'"{f}/"' for f in folders)
        lines.append(f"  {{ rank=same; {names} }}")
    for source, to in sorted(edges):
        lines.append(f'  "{source}/" -> "{to}/";')
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--check", action="store_true")
    group.add_argument("--dot", action="store_true")
    group.add_argument("--write", action="store_true")
    group.add_argument("--check-drawn", action="store_true",
                       help="fail when docs/architecture.dot is not what --write would write")
    args = parser.parse_args()
    files = sorted(source_files())

    if args.check:
        errors = layering_errors(files)
        for line in errors:
            print(line)
        return 1 if errors else 0
    text = dot_text(folder_edges(files))
    if args.dot:
        sys.stdout.write(text)
        return 0
    dot_path = os.path.join(REPO, "docs", "architecture.dot")
    if args.check_drawn:
        with open(dot_path, encoding="utf-8") as f:
            if f.read() == text:
                return 0
        print("docs/architecture.dot differs from the code's includes: run tools/include_graph.py --write")
        return 1
    with open(dot_path, "w", encoding="utf-8") as f:
        f.write(text)
    # The picture leaves out each arrow a path of others implies (Graphviz's
    # transitive reduction), so the layers stay readable; the .dot has them all.
    try:
        reduced = subprocess.run(["tred", dot_path], check=True, capture_output=True, text=True).stdout
        subprocess.run(["dot", "-Tsvg", "-o", os.path.join(REPO, "docs", "architecture.svg")],
                       input=reduced, check=True, text=True)
    except FileNotFoundError:
        print("Graphviz's dot is not installed: docs/architecture.svg is left as it was", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
