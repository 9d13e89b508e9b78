#!/usr/bin/env python3
"""Runs every shell command block of a Markdown page (README.md by default)
as a reader would paste it, and checks that it worked.

Each block runs under `bash -e` in a fresh copy of the source tree whose
build/ holds the built programs, with no display and none of the farm
scripts' settings in the environment. It must exit 0, and every file it
names as an output (`-o`, `--contact-sheet`, the farm scripts' OUT= and
SHEET=) must have been written by it, be of the kind its extension says,
and, for a PNG or BMP picture, have the size the command asks for. The two
set-up lines `./build.sh run` and `./build.sh test` are left out (they would
build and test the tree all over again). The shell notes the files' times
after every line of the block (inside a loop too), so each line is checked
for what it says it writes, not for what a later line wrote.

  readme_commands_test.py --render build/render/modeler-render \\
      --raytrace build/raytrace/modeler-raytrace --modeler build/modeler --source .
"""
import argparse
import glob
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SHELL_INFO = {"", "sh", "shell", "bash", "console"}
SETUP_LINE = re.compile(r"^\./build\.sh\s+(run|test)\s*(#.*)?$")
DEFAULT_SIZE = (340, 296)
# Settings of cluster/settings.sh and submit-range.sh a reader's shell would not have.
SCRIPT_SETTINGS = ("RENDER", "WORKDIR", "RANGE", "OUT", "SIZE", "QUALITY", "POS", "EXTRA", "SHARDS",
                   "SHEET", "EVERY", "JOBS", "HOSTS", "LOGS", "TIME", "PARTITION")
COPY_IGNORE = shutil.ignore_patterns("build", "build-*", ".git", "out", "Testing", "__pycache__")


def command_blocks(text):
    """[(first line number, block text)] of the page's shell blocks: fenced
    blocks whose info string names a shell or nothing, and indented blocks."""
    blocks, lines = [], text.splitlines()
    i = 0
    while i < len(lines):
        fence = re.match(r"^(```+|~~~+)\s*(\S*)", lines[i])
        if fence:
            end = i + 1
            while end < len(lines) and not lines[end].startswith(fence.group(1)):
                end += 1
            if fence.group(2).lower() in SHELL_INFO:
                blocks.append((i + 2, "\n".join(lines[i + 1:end])))
            i = end + 1
            continue
        if lines[i].startswith("    ") and lines[i].strip() and (i == 0 or not lines[i - 1].strip()):
            start = i
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                i += 1
            body = [line[4:] for line in lines[start:i]]
            blocks.append((start + 1, "\n".join(body).strip("\n")))
            continue
        i += 1
    return blocks


def without_setup(block):
    return "\n".join(line for line in block.splitlines() if not SETUP_LINE.match(line.strip()))


def commands(block):
    """The block's simple commands as word lists: comments dropped,
    continuation lines joined, split at ;, &&, || and |."""
    result = []
    for line in logical_lines(block):
        lexer = shlex.shlex(line, posix=True, punctuation_chars=";&|")
        lexer.whitespace_split = True
        lexer.commenters = "#"
        words = []
        for word in lexer:
            if word in (";", "&&", "||", "|", "&"):
                if words:
                    result.append(words)
                words = []
            else:
                words.append(word)
        if words:
            result.append(words)
    return result


def parse_size(text):
    width, height = text.lower().split("x")
    return int(width), int(height)


def expected_outputs(words):
    """[(path or pattern, picture size or None)] that one command says it writes."""
    env = {}
    while words and re.match(r"^[A-Z_][A-Z0-9_]*=", words[0]):
        name, value = words.pop(0).split("=", 1)
        env[name] = value
    if not words or "--check" in words or "--help" in words or "-h" in words:
        return []
    program = os.path.basename(words[0])
    outputs = []
    if program in ("parallel-range.sh", "submit-range.sh"):
        size = parse_size(env.get("SIZE", "340x296"))
        outputs.append((env.get("OUT", "frames/frame%04d.png"), size))
        if env.get("SHEET", "sheet.png"):
            outputs.append((env.get("SHEET", "sheet.png"), None))
        return outputs
    if program not in ("modeler-render", "modeler-raytrace"):
        return []
    size = DEFAULT_SIZE
    for flag, value in zip(words, words[1:]):
        if flag == "--size":
            size = parse_size(value)
    for flag, value in zip(words, words[1:]):
        if flag == "-o" or flag == "--output":
            outputs.append((value, size))
        elif flag == "--contact-sheet":
            outputs.append((value, None))
    return outputs


def pattern_glob(path):
    return re.sub(r"%0?\d*d", "*", path)


def picture_size(path, data):
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", data[16:24])
    if data[:2] == b"BM":
        width, height = struct.unpack("<ii", data[18:26])
        return width, abs(height)
    return None


def kind_problem(path, data):
    """Why the file is not what its extension says, or None."""
    extension = os.path.splitext(path)[1].lower()
    checks = {
        ".png": lambda: data[:8] == b"\x89PNG\r\n\x1a\n",
        ".bmp": lambda: data[:2] == b"BM",
        ".gif": lambda: data[:6] in (b"GIF87a", b"GIF89a"),
        ".glb": lambda: data[:4] == b"glTF",
        ".gltf": lambda: b'"asset"' in data,
        ".mp4": lambda: data[4:8] == b"ftyp",
        ".webm": lambda: data[:4] == b"\x1a\x45\xdf\xa3",
        ".obj": lambda: re.search(rb"^v ", data, re.M) is not None,
        ".ray": lambda: len(data) > 0 and data.isascii(),
        ".pos": lambda: len(data.split(b"\n", 1)[0].split()) == 7,
    }
    if extension not in checks:
        return f"has an extension this test does not know ({extension})"
    if not data:
        return "is empty"
    return None if checks[extension]() else f"is not a {extension} file"


def make_tree(source, top, programs):
    tree = os.path.join(top, "tree")
    shutil.copytree(source, tree, ignore=COPY_IGNORE, symlinks=True)
    for relative, program in programs.items():
        os.makedirs(os.path.dirname(os.path.join(tree, relative)), exist_ok=True)
        os.symlink(os.path.abspath(program), os.path.join(tree, relative))
    return tree


def logical_lines(block):
    """The block's command lines, continuation lines joined, comments and
    blank lines left out."""
    joined = re.sub(r"\\\n", " ", block)
    return [line for line in joined.splitlines() if line.strip() and not line.strip().startswith("#")]


def read_snapshot(path):
    """{file: modification time} as the block's shell wrote it with find."""
    state = {}
    with open(path) as f:
        for line in f:
            name, _, stamp = line.rstrip("\n").rpartition(" ")
            state[name] = stamp
    return state


def run_block(number, line, block, source, programs, env):
    """A list of problems with one block (empty when it worked)."""
    top = tempfile.mkdtemp(prefix=f"readme-block{number}-")
    try:
        tree = make_tree(source, top, programs)
        steps = os.path.join(top, "steps")
        os.mkdir(steps)
        # The block runs as one script, as pasted; after each of its lines the
        # same shell notes every file's time, so that each line's outputs can
        # be told from the others'.
        lines = logical_lines(block)
        note = 'find . -type f -printf "%p %T@\\n" > "$READMESTEPS/{}"'
        script = "\n".join([note.format(0)] + [f"{text}\n{note.format(n + 1)}" for n, text in enumerate(lines)])
        started = time.monotonic()
        run = subprocess.run(["bash", "-e", "-c", script], cwd=tree, env=dict(env, READMESTEPS=steps),
                             capture_output=True, text=True, timeout=540)
        seconds = time.monotonic() - started
        print(f"--- block at line {line} ({seconds:.1f} s, exit {run.returncode}):\n{block}", flush=True)
        if run.returncode != 0:
            return [f"exit status {run.returncode}\nstdout:\n{run.stdout}\nstderr:\n{run.stderr}"]
        problems = []
        for n, text in enumerate(lines):
            before = read_snapshot(os.path.join(steps, str(n)))
            after = read_snapshot(os.path.join(steps, str(n + 1)))
            written = {os.path.normpath(os.path.join(tree, path))
                       for path, stamp in after.items() if before.get(path) != stamp}
            for words in commands(text):
                for output, size in expected_outputs(list(words)):
                    matches = sorted(glob.glob(os.path.join(tree, pattern_glob(output))))
                    fresh = [path for path in matches if os.path.normpath(path) in written]
                    if not fresh:
                        problems.append(f"'{' '.join(words)}' wrote no {output}")
                        continue
                    for path in fresh:
                        with open(path, "rb") as f:
                            data = f.read()
                        problem = kind_problem(path, data)
                        if problem is None and size is not None and picture_size(path, data) not in (None, size):
                            problem = f"is {picture_size(path, data)}, not {size}"
                        if problem:
                            problems.append(f"{os.path.relpath(path, tree)} {problem}")
                    print(f"    {output}: {len(fresh)} file(s) written", flush=True)
        return problems
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--render", required=True, help="the built modeler-render")
    parser.add_argument("--raytrace", required=True, help="the built modeler-raytrace")
    parser.add_argument("--modeler", required=True, help="the built modeler")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--page", default="README.md", help="the page, relative to the source tree")
    args = parser.parse_args()

    programs = {"build/render/modeler-render": args.render,
                "build/raytrace/modeler-raytrace": args.raytrace,
                "build/modeler": args.modeler}
    env = {k: v for k, v in os.environ.items()
           if k not in SCRIPT_SETTINGS and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    with open(os.path.join(args.source, args.page)) as f:
        blocks = [(line, without_setup(block)) for line, block in command_blocks(f.read())]
    blocks = [(line, block) for line, block in blocks if commands(block)]
    if not blocks:
        print(f"{args.page} has no command block to run")
        return 1
    failures = 0
    for number, (line, block) in enumerate(blocks):
        problems = run_block(number, line, block, args.source, programs, env)
        for problem in problems:
            print(f"FAIL {args.page}:{line}: {problem}", flush=True)
        failures += bool(problems)
    print(f"{len(blocks) - failures} of {len(blocks)} blocks of {args.page} ran as written")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
