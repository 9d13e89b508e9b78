#!/usr/bin/env python3
# One end-to-end session of the modeler under valgrind's memcheck, driven by
# real X input on a private Xvfb: start, pose (quality, orbit, a slider),
# animate a few hundred frames, save the ray, bitmap and position files, open
# the position file again, File > Exit. Fails on any invalid read or write
# and on blocks definitely lost from our own code.
#
#   tools/memcheck_scenario.py --modeler build/modeler [--frames 300] [--log FILE]
#
# It takes several minutes (every frame is drawn by the software rasteriser
# under valgrind), so it is a separate check, not part of ./build.sh test.
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
sys.dont_write_bytecode = True

import modeler_driver  # noqa: E402
from modeler_driver import MODEL_AT, Modeler  # noqa: E402
from xsession import Input, XConnection, XvfbServer, poll  # noqa: E402

# Our sources: a stack frame in one of these files is our code.
OUR_FOLDERS = ("app", "view", "draw", "io", "creature", "render", "workers", "capture", "ranges", "mesh", "raytrace", "rayscene", "trace", "video", "cli", "base")
SLOW = 900          # seconds: limit of every wait on the program under valgrind
SUPPRESSIONS = os.path.join(REPO, "tools", "memcheck.supp")


class Session:
    """What the driver needs of a test case: the display, X and input
    connections, and somewhere to keep pictures (not kept here)."""

    def __init__(self, display):
        self.display = display
        self.x = XConnection(display)
        self.input = Input(display)

    def keep(self, label, image):
        pass


def our_files():
    names = set()
    for folder in OUR_FOLDERS:
        path = os.path.join(REPO, folder)
        if os.path.isdir(path):
            names.update(n for n in os.listdir(path) if n.endswith((".cpp", ".h")))
    return names


def records(log_text):
    """The log's error and leak records: blocks of lines between blank ones."""
    blocks, current = [], []
    for line in log_text.splitlines():
        body = re.sub(r"^==\d+==\s?", "", line)
        if body.strip():
            current.append(body)
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


ALLOCATORS = re.compile(r"\b(malloc|calloc|realloc|strdup|operator new(\[\])?)\b|vgpreload|rtld-malloc")


def allocated_by_our_code(block, ours):
    """A block is ours when the first frame past the allocator is in our
    sources (a block a library allocates for itself belongs to the library,
    even when our code called into it)."""
    for line in block[1:]:
        if not re.match(r"\s*(at|by) 0x", line):
            continue
        if ALLOCATORS.search(line):
            continue
        m = re.search(r"\(([^():]+):\d+\)\s*$", line)
        return bool(m and m.group(1) in ours)
    return False


def analyse(log_text):
    ours = our_files()
    invalid, lost_ours, lost_elsewhere = [], [], []
    for block in records(log_text):
        head = block[0]
        if head.startswith(("Invalid read", "Invalid write", "Invalid free",
                            "Mismatched free", "Source and destination overlap")):
            invalid.append(block)
        elif "definitely lost" in head and "loss record" in head:
            (lost_ours if allocated_by_our_code(block, ours) else lost_elsewhere).append(block)
    summary = re.findall(r"ERROR SUMMARY: .*", log_text)
    leaks = re.findall(r"(definitely|indirectly|possibly) lost: ([\d,]+) bytes in ([\d,]+) blocks", log_text)
    return invalid, lost_ours, lost_elsewhere, summary, leaks


def count_frames(modeler, frames, limit):
    """Counts the pictures the view shows until `frames` distinct ones were
    seen one after another (each is at least one drawn frame)."""
    seen, last = 0, None
    deadline = time.monotonic() + limit
    while seen < frames:
        if time.monotonic() > deadline:
            raise AssertionError("only %d frames in %d s" % (seen, limit))
        image = modeler.model_shot()
        if last is None or image.rgb != last.rgb:
            seen += 1
            last = image
        time.sleep(0.02)
    return seen


def scenario(session, wrapper, folder, frames):
    timings = {}
    start = time.monotonic()
    m = Modeler(session, wrapper, REPO)
    timings["start"] = time.monotonic() - start

    t = time.monotonic()
    m.choose("View", "Poor Quality")
    x0, y0 = MODEL_AT[0] + 170, MODEL_AT[1] + 150
    m.drag((x0, y0), (x0 + 60, y0 + 25))                 # orbit
    m.select_lines(10)                                    # one slider of the arms
    rows = poll(lambda: m.slider_rows() or None, SLOW, what="a slider to show")
    origin = m.geometry(m.controls)
    top, bottom = rows[0]
    session.input.click(origin.x + 147 + 180, origin.y + (top + bottom) // 2)
    m.settled_model()                                     # the click handled and drawn
    timings["pose"] = time.monotonic() - t

    t = time.monotonic()
    m.choose("Animate", "Enable")
    seen = count_frames(m, frames, SLOW)
    m.choose("Animate", "Enable")                         # off again: the dialogs settle
    timings["animate"] = time.monotonic() - t

    t = time.monotonic()
    paths = {ext: os.path.join(folder, "memcheck." + ext) for ext in ("ray", "bmp", "pos")}
    m.file_command("Save Raytracer File", "Save RAY File", paths["ray"])
    m.file_command("Save Bitmap File", "Save BMP File", paths["bmp"])
    m.file_command("Save Position File", "Save .pos File", paths["pos"])
    for path in paths.values():
        poll(lambda: os.path.exists(path) and os.path.getsize(path) > 0, SLOW, what=path)
    m.file_command("Open Position File", "Open .pos File", paths["pos"])
    timings["files"] = time.monotonic() - t

    t = time.monotonic()
    m.choose("File", "Exit")
    status = m.wait_exit(timeout=SLOW)
    timings["exit"] = time.monotonic() - t
    m.stop()
    return seen, status, timings


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--modeler", required=True, help="the modeler binary (a build with debug info)")
    parser.add_argument("--frames", type=int, default=300, help="animated frames to see drawn")
    parser.add_argument("--log", help="where to keep valgrind's log (default: a temporary folder)")
    args = parser.parse_args()

    modeler_driver.WAIT = SLOW
    modeler_driver.CHOOSER_SETTLE = 2.0   # under valgrind a dialog draws slowly, with pauses
    folder = tempfile.mkdtemp(prefix="modeler-memcheck-")
    log = os.path.abspath(args.log) if args.log else os.path.join(folder, "memcheck.log")
    wrapper = os.path.join(folder, "modeler-under-memcheck")
    with open(wrapper, "w") as out:
        out.write("#!/bin/sh\nexec valgrind --tool=memcheck --error-limit=no --num-callers=40 "
                  "--undef-value-errors=no --leak-check=full --show-leak-kinds=definite "
                  "--errors-for-leak-kinds=definite --suppressions=%s --log-file=%s %s \"$@\"\n"
                  % (shlex.quote(SUPPRESSIONS), shlex.quote(log),
                     shlex.quote(os.path.abspath(args.modeler))))
    os.chmod(wrapper, 0o755)

    server = XvfbServer()
    began = time.monotonic()
    try:
        display = server.start()
        session = Session(display)
        try:
            seen, status, timings = scenario(session, wrapper, folder, args.frames)
        finally:
            session.x.close()
    finally:
        server.stop()
    elapsed = time.monotonic() - began

    text = open(log, errors="replace").read()
    invalid, lost_ours, lost_elsewhere, summary, leaks = analyse(text)
    print("memcheck scenario: %d frames seen, exit status %d, %.0f s in all (%s)"
          % (seen, status, elapsed, ", ".join("%s %.0f s" % kv for kv in timings.items())))
    for line in summary[-1:]:
        print(line)
    for kind, size, blocks in leaks:
        print("%s lost: %s bytes in %s blocks" % (kind, size, blocks))
    print("invalid accesses: %d; definitely lost blocks allocated by our code: %d records, "
          "by libraries: %d records (after the suppressions in tools/memcheck.supp)"
          % (len(invalid), len(lost_ours), len(lost_elsewhere)))
    for block in invalid + lost_ours + lost_elsewhere:
        print("\n".join(block) + "\n")
    print("valgrind log: " + log)
    ok = status == 0 and not invalid and not lost_ours
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
