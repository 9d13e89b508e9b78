"""The mesh exports read by other tools: the Khronos glTF validator, Assimp
and three.js in headless Chromium.

Run by CTest: mesh_tools_test.py --render PATH/modeler-render [-k validator|
assimp|browser]. Node packages come from package-lock.json (npm ci when
node_modules is missing).
"""
import argparse
import base64
import fcntl
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
RENDER = None
QUALITIES = ["high", "medium", "low", "poor"]
PRIMITIVES = 51          # what the creature's body emits; the ground slab makes one more piece
WIDTH, HEIGHT = 340, 296
KEYS = os.path.join(TOP, "examples", "keys", "wave.keys")

# Control ranges of the sliders a pose file may set (index: low, high), from
# the control table; the animation and light sliders are left at their start.
CONTROL_RANGES = {
    0: (-2, 2), 1: (0, 2), 2: (-2, 2), 3: (0.5, 3), 4: (-90, 90), 5: (-30, 30), 6: (0, 360),
    7: (0, 0.8), 8: (-16, 10), 9: (0, 100), 10: (-45, 60), 11: (0, 60), 12: (0, 100),
    13: (-45, 60), 14: (0, 60), 15: (-30, 30), 16: (-20, 20), 17: (0, 60), 18: (0, 60),
    19: (-40, 90), 20: (-40, 90), 21: (0, 270),
}


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


def write_random_pose(path, rng):
    # Camera: elevation, azimuth, dolly, twist (radians), look-at point.
    lines = [f"{rng.uniform(0.05, 0.6):.4f} {rng.uniform(0, 6.28):.4f} {rng.uniform(-24, -15):.4f} "
             f"{rng.uniform(-0.3, 0.3):.4f} 0 0 0"]
    for index, (low, high) in CONTROL_RANGES.items():
        lines.append(f"{index} {rng.uniform(low, high):.4f}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def render(args):
    result = subprocess.run([RENDER] + args, cwd=TOP, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError(f"modeler-render {' '.join(args)} failed: {result.stderr}")


def read_rgb(path):
    """The picture's width, height and RGB bytes (top row first), via ImageMagick."""
    size = run(["identify", "-format", "%w %h", path]).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, timeout=60).stdout
    return int(size[0]), int(size[1]), raw


def drawn_mask(path):
    width, height, raw = read_rgb(path)
    return width, height, [max(raw[3 * i:3 * i + 3]) > 0 for i in range(width * height)]


def gltf_json(path):
    """The JSON chunk of a .glb or the whole of a .gltf."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"glTF":
        length = int.from_bytes(data[12:16], "little")
        return json.loads(data[20:20 + length])
    return json.loads(data)


def assimp_counts(path):
    out = run(["assimp", "info", path, "-r"])
    if out.returncode != 0:
        raise AssertionError(f"assimp cannot read {path}: {out.stdout[-500:]} {out.stderr[-500:]}")
    counts = {}
    for key in ("Meshes", "Materials", "Vertices", "Faces", "Cameras", "Lights", "Animations",
                "Animation Channels", "Textures \\(embed.\\)"):
        m = re.search(r"^" + key + r":\s+(\d+)", out.stdout, re.M)
        counts[key.split(" \\")[0]] = int(m.group(1)) if m else None   # "Textures \\(embed.\\)": "Textures"
    return counts


class MeshToolsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Entries run side by side; one of them installs the packages if needed.
        with open(os.path.join(tempfile.gettempdir(), "mesh-tools-npm.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.isfile(os.path.join(HERE, "node_modules", ".package-lock.json")):
                npm = run(["npm", "ci", "--prefer-offline", "--no-audit", "--no-fund"], cwd=HERE)
                if npm.returncode != 0:
                    raise RuntimeError("npm ci failed in tests/web: " + npm.stderr[-2000:])
        cls.work = tempfile.mkdtemp(prefix="mesh-tools-")
        rng = random.Random(12)
        cls.poses = []   # two random poses with random cameras, and a walk frame
        for k in range(2):
            path = os.path.join(cls.work, f"random{k}.pos")
            write_random_pose(path, rng)
            cls.poses.append(["--pos", path])
        cls.poses.append(["--walk", "37"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)

    def animated_ranges(self):
        return [("flight", ["--fly", "60", "--frames", "20", "--quality", "low"]),
                ("turntable", ["--turntable", "12"] + self.poses[0]),
                ("keys", ["--keys", KEYS])]

    def validate(self, files):
        result = run(["node", os.path.join(HERE, "validate.mjs")] + files)
        reports = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
        return result.returncode, reports

    def test_validator_finds_no_errors_or_warnings_in_any_quality_pose_or_flight_frame(self):
        files = []
        for quality in QUALITIES:
            for p, pose in enumerate(self.poses):
                for extension in ("glb", "gltf"):
                    name = self.path(f"{quality}-{p}.{extension}")
                    render(pose + ["--quality", quality, "-o", name])
                    files.append(name)
        render(["--fly", "60", "--frames", "3", "--quality", "low", "-o", self.path("fly%03d.glb")])
        files += [self.path(f"fly{frame:03d}.glb") for frame in (60, 61, 62)]
        # One animated file per range: a flight slice, a turntable with a
        # position file, the keys example.
        for name, args in self.animated_ranges():
            for extension in ("glb", "gltf"):
                animated = self.path(f"{name}.{extension}")
                render(args + ["-o", animated])
                self.assertEqual(len(gltf_json(animated)["animations"]), 1, animated)
                files.append(animated)
        status, reports = self.validate(files)
        self.assertEqual(len(reports), len(files))
        for report in reports:
            with self.subTest(file=os.path.basename(report["file"])):
                self.assertEqual((report["errors"], report["warnings"]), (0, 0), report["problems"])
        self.assertEqual(status, 0)

    def test_validator_check_fails_on_broken_files(self):
        render(["-o", self.path("whole.glb")])
        with open(self.path("whole.glb"), "rb") as f:
            data = f.read()
        with open(self.path("cut.glb"), "wb") as f:
            f.write(data[:len(data) // 2])
        document = gltf_json(self.path("whole.glb"))
        document["accessors"][0]["count"] += 10 ** 6   # runs past its buffer view
        with open(self.path("overrun.gltf"), "w") as f:
            json.dump(document, f)
        status, reports = self.validate([self.path("cut.glb"), self.path("overrun.gltf")])
        self.assertEqual(status, 1)
        self.assertTrue(all(r["errors"] > 0 for r in reports), reports)

    def test_assimp_reads_glb_gltf_and_obj_with_the_expected_counts(self):
        for quality in QUALITIES:
            with self.subTest(quality=quality):
                stem = self.path(f"assimp-{quality}")
                for extension in ("glb", "gltf", "obj"):
                    render(self.poses[0] + ["--quality", quality, "-o", f"{stem}.{extension}"])
                document = gltf_json(stem + ".glb")
                # Each shape's tessellation is stored once: fewer meshes than
                # pieces, one node per piece.
                meshes = document["meshes"]
                mesh_nodes = [n for n in document["nodes"] if "mesh" in n]
                self.assertEqual(len(mesh_nodes), PRIMITIVES + 1)
                self.assertLess(len(meshes), len(mesh_nodes))
                accessors = document["accessors"]

                def faces_of(mesh):
                    return sum(accessors[pr["indices"]]["count"] for pr in mesh["primitives"]) // 3
                vertices = sum(accessors[pr["attributes"]["POSITION"]]["count"]
                               for mesh in meshes for pr in mesh["primitives"])
                faces = sum(faces_of(mesh) for mesh in meshes)
                materials = len(document["materials"])
                for extension in ("glb", "gltf"):
                    counts = assimp_counts(f"{stem}.{extension}")
                    self.assertEqual(counts["Meshes"], len(meshes), extension)
                    self.assertEqual(counts["Vertices"], vertices, extension)
                    self.assertEqual(counts["Faces"], faces, extension)
                    self.assertIn(counts["Materials"], (materials, materials + 1), extension)   # + Assimp's default
                    self.assertEqual(counts["Cameras"], 1, extension)
                    self.assertEqual(counts["Textures"], 1, extension)
                    self.assertEqual(counts["Lights"], 2, extension)
                embedded = gltf_json(stem + ".gltf")   # one file: buffer and texture as data URIs
                self.assertTrue(all(b["uri"].startswith("data:application/octet-stream;base64,")
                                    for b in embedded["buffers"]))
                self.assertTrue(all(i["uri"].startswith("data:image/png;base64,") for i in embedded["images"]))
                self.assertEqual(len(embedded["images"]), 1)
                # The OBJ has every piece baked; a wing's triangle is written
                # from both sides.
                piece_faces = sum(faces_of(meshes[n["mesh"]]) * (2 if meshes[n["mesh"]]["name"] == "triangle" else 1)
                                  for n in mesh_nodes)
                counts = assimp_counts(stem + ".obj")
                self.assertEqual(counts["Meshes"], PRIMITIVES + 1)
                self.assertEqual(counts["Faces"], piece_faces)
                self.assertEqual(counts["Vertices"], 3 * piece_faces)   # Assimp gives every face its own corners
                self.assertIn(counts["Materials"], (materials, materials + 1))
                self.assertTrue(os.path.isfile(stem + ".mtl") and os.path.isfile(stem + "-ground.png"))

    def test_assimp_reads_the_animation_its_channels_and_duration(self):
        for name, args in self.animated_ranges():
            with self.subTest(range=name):
                animated = self.path(f"assimp-{name}.glb")
                render(args + ["-o", animated])
                document = gltf_json(animated)
                channels = document["animations"][0]["channels"]
                moving = {c["target"]["node"] for c in channels if c["target"]["path"] != "weights"}
                # Channels keep only the keys interpolation does not reproduce,
                # but every one keeps the last: the latest key time is the last frame's.
                samplers = document["animations"][0]["samplers"]
                last_time = max(document["accessors"][s["input"]]["max"][0] for s in samplers)
                counts = assimp_counts(animated)
                self.assertEqual(counts["Animations"], 1)
                self.assertEqual(counts["Animation Channels"], len(moving))   # one channel per moving node
                # The duration from Assimp's own JSON dump. Assimp 5.2's
                # exporter stops on a scene with lights (its importer reads
                # them, see the counts above), so the dump is of a copy
                # without the light extension.
                stripped = self.path(f"assimp-{name}-unlit.gltf")
                unlit = dict(document)
                unlit.pop("extensions", None)
                unlit.pop("extensionsUsed", None)
                unlit["nodes"] = [{k: v for k, v in n.items() if k != "extensions"} for n in document["nodes"]]
                with open(animated, "rb") as f:
                    data = f.read()
                json_length = int.from_bytes(data[12:16], "little")
                binary = data[20 + json_length + 8:]
                unlit["buffers"] = [{"byteLength": document["buffers"][0]["byteLength"],
                                     "uri": "data:application/octet-stream;base64,"
                                            + base64.b64encode(binary[:document["buffers"][0]["byteLength"]]).decode()}]
                with open(stripped, "w") as f:
                    json.dump(unlit, f)
                dump = self.path(f"assimp-{name}.json")
                result = run(["assimp", "export", stripped, dump, "-fassjson"])
                self.assertEqual(result.returncode, 0, result.stdout[-500:] + result.stderr[-500:])
                with open(dump) as f:
                    animation = json.load(f)["animations"][0]
                self.assertEqual(len(animation["channels"]), len(moving))
                seconds = animation["duration"] / animation["tickspersecond"]
                self.assertAlmostEqual(seconds, last_time, delta=1e-3)
                frames = {"flight": 20, "turntable": 12, "keys": 25}[name]
                self.assertAlmostEqual(last_time, (frames - 1) / 40, delta=1e-3)

    def mask_differences(self, gl_png, shot):
        """Pixels where the masks differ away from the GL picture's edges."""
        w, h, gl = drawn_mask(gl_png)
        sw, sh, web = drawn_mask(shot)
        self.assertEqual((sw, sh), (w, h))
        drawn = sum(gl)
        self.assertGreater(drawn, w * h // 10)   # the pose is in view
        # Pixels that differ count unless they lie within 2 pixels of
        # an edge of the GL picture's mask. The GL picture's background
        # is exactly black; every lit surface has some ambient light.
        outside_edges = 0
        differing = 0
        for y in range(h):
            for x in range(w):
                i = y * w + x
                if gl[i] == web[i]:
                    continue
                differing += 1
                near_edge = any(gl[yy * w + xx] != gl[i]
                                for yy in range(max(0, y - 2), min(h, y + 3))
                                for xx in range(max(0, x - 2), min(w, x + 3)))
                if not near_edge:
                    outside_edges += 1
        print(f"{os.path.basename(shot)}: {drawn} drawn pixels, {differing} differ, {outside_edges} away from edges",
              file=sys.stderr)
        return outside_edges

    def test_browser_shows_the_animated_file_at_three_frame_times_as_the_modeler_draws_them(self):
        animated = self.path("web-keys.glb")
        size = ["--size", f"{WIDTH}x{HEIGHT}"]
        render(["--keys", KEYS, "-o", animated] + size)
        render(["--keys", KEYS, "-o", self.path("web-keys%03d.png")] + size)
        for frame in (0, 7, 19):
            with self.subTest(frame=frame):
                shot = self.path(f"shot-keys{frame}.png")
                result = run(["node", os.path.join(HERE, "screenshot.mjs"), animated, str(WIDTH), str(HEIGHT), shot,
                              "--mask", "--time", repr(frame / 40)])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.mask_differences(self.path(f"web-keys{frame:03d}.png"), shot), 0)

    def test_browser_shows_the_modelers_colours(self):
        glb, gl_png, shot = self.path("colour.glb"), self.path("colour.png"), self.path("shot-colour.png")
        render(["--size", f"{WIDTH}x{HEIGHT}", "-o", glb])
        render(["--size", f"{WIDTH}x{HEIGHT}", "-o", gl_png])
        materials = gltf_json(glb)["materials"]
        factors = [m["pbrMetallicRoughness"].get("baseColorFactor", [1, 1, 1, 1]) for m in materials
                   if m["name"] != "ground"]
        body = [f for f in factors if f[0] == 0.0 and f[1] == 1.0]   # the body is (0, 1, 0.5) on screen
        self.assertEqual(len(body), 1, materials)
        for got, want in zip(body[0], (0, 1, 0.214, 1)):
            self.assertAlmostEqual(got, want, delta=5e-4)
        result = run(["node", os.path.join(HERE, "screenshot.mjs"), glb, str(WIDTH), str(HEIGHT), shot, "--file-lights"])
        self.assertEqual(result.returncode, 0, result.stderr)

        def blue_over_green(path):
            """Median blue / green over the body's pixels (green the brightest channel)."""
            width, height, raw = read_rgb(path)
            ratios = sorted(raw[3 * i + 2] / raw[3 * i + 1] for i in range(width * height)
                            if raw[3 * i + 1] > 60 and raw[3 * i + 1] > 2 * raw[3 * i])
            self.assertGreater(len(ratios), width * height // 20, path)
            return ratios[len(ratios) // 2]
        gl, web = blue_over_green(gl_png), blue_over_green(shot)
        print(f"body blue / green: GL {gl:.3f}, three.js {web:.3f}", file=sys.stderr)
        # Screen colours taken as linear would show about 0.73 here.
        self.assertAlmostEqual(web, gl, delta=0.06)

    def test_browser_shows_the_pose_from_the_files_camera_as_the_modeler_draws_it(self):
        for p, pose in enumerate(self.poses[1:]):   # one random pose and a walk frame
            with self.subTest(pose=p):
                glb, gl_png, shot = self.path(f"web{p}.glb"), self.path(f"web{p}.png"), self.path(f"shot{p}.png")
                render(pose + ["--size", f"{WIDTH}x{HEIGHT}", "-o", glb])
                render(pose + ["--size", f"{WIDTH}x{HEIGHT}", "-o", gl_png])
                result = run(["node", os.path.join(HERE, "screenshot.mjs"), glb, str(WIDTH), str(HEIGHT), shot, "--mask"])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.mask_differences(gl_png, shot), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", required=True)
    args, rest = parser.parse_known_args()
    RENDER = os.path.abspath(args.render)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
