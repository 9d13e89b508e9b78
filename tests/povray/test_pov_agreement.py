#!/usr/bin/env python3
"""modeler-raytrace against POV-Ray 3.7 on the same scenes.

Each scene (exports of the creature seen through the modeler's view, and a
small scene of sheared shapes seen through the file's camera) is converted
by ray_to_pov.py into POV-Ray's two passes, whose pictures add up to ours.
Both renderers sample each pixel once at its centre, so the pictures agree
to a few levels of 255: each pass is rounded to 8 bits on its own (up to 1
level when added) and the two programs' shading arithmetic differs in the
last bits (1 more). Where a silhouette or a shadow's edge passes a pixel
centre within rounding, one program can see the shape and the other not;
such pixels must sit on an edge of either picture. The limits below: at
most 3 levels apart everywhere except on edges, and edges differing in at
most 1% of the pixels.

The example scenes of examples/scenes (the whole language: every shape,
nested transforms and groups, meshes, named materials, several files) are
compared by their object masks: the converter gives every shape a flat
colour of its own in both renderers' scenes, and the shape each pixel shows
must be the same in at least 99.5% of the pixels (the rest lie on
silhouettes, where the two programs' arithmetic can fall either way).

Usage: test_pov_agreement.py --render MODELER_RENDER --raytrace MODELER_RAYTRACE
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WIDTH, HEIGHT = 340, 296
LEVELS = 3             # allowed difference away from edges, levels of 255
EDGE_CONTRAST = 24     # a neighbour this different marks an edge
EDGE_SHARE = 0.01      # at most this share of pixels may differ on edges
MASK_WIDTH, MASK_HEIGHT = 160, 120
MASK_AGREEMENT = 0.995
EXAMPLES = [("creature-stage", ["creature-stage.ray", "creature.ray"]), ("cornell-box", ["cornell-box.ray"]),
            ("textured-box", ["textured-box.ray"]), ("refracting-cylinder", ["refracting-cylinder.ray"]),
            ("smooth-mesh", ["smooth-mesh.ray"]), ("transparent-spheres", ["transparent-spheres.ray"])]

SHEARED = """Qel-raytracer 1.0
camera { fov=40; position=(1.5,2.5,7); direction=(-1.5,-2.8,-7); }
directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }
directional_light { direction=(2,-1,-0.5); color=(0.3,0.2,0.5); }
transform((1,0.4,0,0),(0,1.5,0,0.4),(0.3,0,0.7,0),(0,0,0,1),
scale(1,1,1,sphere { material={ diffuse=(1,0.2,0.1); ambient=(0.1,0.05,0.05); } }))
transform((0.8,0,0.3,1.8),(0,0,1,-0.2),(0,-1,0,0),(0,0,0,1),
cone { height=1.5; bottom_radius=0.6; top_radius=0.2; material={ diffuse=(0.2,0.9,0.3); ambient=(0,0.1,0); } })
transform((1,0,0,-1.8),(0,1,0,-0.5),(0,0,1,0.5),(0,0,0,1),
cone { height=1.2; bottom_radius=0; top_radius=0.7; material={ diffuse=(0.3,0.3,1); ambient=(0.05,0.05,0.1); } })
transform((1,0,0,0),(0,1,0,-1.2),(0,0,1,0),(0,0,0,1),
polymesh { points=((-4,0,-4),(-4,0,4),(4,0,4)); faces=((0,1,2)); material={ diffuse=(0.8,0.8,0.6); ambient=(0.15,0.15,0.1); } })
transform((1,0,0,0),(0,1,0,-1.2),(0,0,1,0),(0,0,0,1),
polymesh { points=((-4,0,-4),(4,0,4),(4,0,-4)); faces=((0,1,2)); material={ diffuse=(0.8,0.8,0.6); ambient=(0.15,0.15,0.1); } })
"""


def read_bmp(path):
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):          # BMP rows run bottom up
        row = data[offset + y * stride: offset + y * stride + width * 3]
        rows.append([c for x in range(width) for c in (row[3 * x + 2], row[3 * x + 1], row[3 * x])])
    return width, height, rows


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:                        # P6, width, height, maximum
        while data[pos:pos + 1].isspace() or data[pos:pos + 1] == b"#":
            if data[pos:pos + 1] == b"#":             # a comment runs to the line's end
                pos = data.index(b"\n", pos)
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, [list(data[pos + y * width * 3: pos + (y + 1) * width * 3]) for y in range(height)]


def povray(pov, out, width=WIDTH, height=HEIGHT):
    subprocess.run(["povray", "+I" + pov, "+O" + out, "+FP", "+W%d" % width, "+H%d" % height,
                    "-D", "-A", "+WT2", "File_Gamma=1.0"], check=True, capture_output=True)


def mask_ids(rows):
    """Each pixel's shape: its colour's three levels of 8 (0: the background)."""
    return [tuple(round((c - 16) / 32) if c >= 8 else -1 for c in row[3 * x: 3 * x + 3])
            for row in rows for x in range(len(row) // 3)]


def compare_masks(name, files, tools, folder):
    prefix = os.path.join(folder, name)
    subprocess.run([sys.executable, os.path.join(HERE, "ray_to_pov.py"), "--mask", prefix,
                    str(MASK_WIDTH), str(MASK_HEIGHT)] + [os.path.join(ROOT, "examples", "scenes", f) for f in files],
                   check=True)
    ours = prefix + "-mask.bmp"
    subprocess.run([tools.raytrace, prefix + "-mask.ray", "-o", ours, "--size", "%dx%d" % (MASK_WIDTH, MASK_HEIGHT),
                    "--depth", "0", "--threads", "2", "-q"], check=True)
    povray(prefix + "-mask.pov", prefix + "-mask.ppm", MASK_WIDTH, MASK_HEIGHT)
    mine = mask_ids(read_bmp(ours)[2])
    theirs = mask_ids(read_ppm(prefix + "-mask.ppm")[2])
    same = sum(a == b for a, b in zip(mine, theirs))
    shapes = len(set(mine))
    share = same / len(mine)
    print("%s mask: %d shapes seen, %.2f%% of the pixels show the same shape" % (name, shapes, 100 * share))
    ok = share >= MASK_AGREEMENT and shapes > 1
    if not ok:
        print("%s: the masks disagree; they are kept in %s" % (name, folder))
    return ok


def is_edge(rows, x, y):
    here = rows[y][3 * x: 3 * x + 3]
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            nx, ny = x + dx, y + dy
            if 0 <= nx < WIDTH and 0 <= ny < HEIGHT:
                there = rows[ny][3 * nx: 3 * nx + 3]
                if max(abs(a - b) for a, b in zip(here, there)) > EDGE_CONTRAST:
                    return True
    return False


def compare(name, scene, camera, tools, folder):
    ray = os.path.join(folder, name + ".ray")
    if scene is not None:
        with open(ray, "w") as f:
            f.write(scene)
    ours = os.path.join(folder, name + ".bmp")
    subprocess.run([tools.raytrace, ray, "-o", ours, "--size", "%dx%d" % (WIDTH, HEIGHT),
                    "--camera", camera, "--threads", "2"], check=True)
    prefix = os.path.join(folder, name)
    subprocess.run([sys.executable, os.path.join(HERE, "ray_to_pov.py"), ray, prefix,
                    str(WIDTH), str(HEIGHT), camera], check=True)
    passes = []
    for which in ("ambient", "diffuse"):
        povray(prefix + "-" + which + ".pov", prefix + "-" + which + ".ppm")
        passes.append(read_ppm(prefix + "-" + which + ".ppm")[2])
    theirs = [[min(255, a + d) for a, d in zip(ra, rd)] for ra, rd in zip(*passes)]
    _, _, mine = read_bmp(ours)

    off_edge = on_edge = lit = 0
    worst = 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            difference = max(abs(a - b) for a, b in zip(mine[y][3 * x: 3 * x + 3], theirs[y][3 * x: 3 * x + 3]))
            lit += any(mine[y][3 * x: 3 * x + 3])
            if difference <= LEVELS:
                continue
            if is_edge(mine, x, y) or is_edge(theirs, x, y):
                on_edge += 1
            else:
                off_edge += 1
                worst = max(worst, difference)
    print("%s: %d pixels drawn, %d differ on edges, %d elsewhere (worst %d levels)"
          % (name, lit, on_edge, off_edge, worst))
    ok = lit > 1000 and off_edge == 0 and on_edge <= EDGE_SHARE * WIDTH * HEIGHT
    if not ok:
        print("%s: the pictures disagree; they are kept in %s" % (name, folder))
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    parser.add_argument("--raytrace", required=True)
    tools = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="pov-agreement-")
    exports = [("start", []), ("walk40", ["--walk", "40"]),
               ("three-quarter", ["--pos", os.path.join(ROOT, "docs", "three-quarter.pos"), "--walk", "90"])]
    ok = True
    for name, args in exports:
        subprocess.run([tools.render] + args + ["-o", os.path.join(folder, name + ".ray")],
                       check=True, capture_output=True)
        ok = compare(name, None, "view", tools, folder) and ok
    ok = compare("sheared", SHEARED, "file", tools, folder) and ok
    for name, files in EXAMPLES:
        ok = compare_masks(name, files, tools, folder) and ok
    if ok:
        subprocess.run(["rm", "-rf", folder])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
