#!/usr/bin/env python3
"""cluster/submit-range.sh against a fake sbatch on PATH that records its
arguments and environment and submits nothing: usage on --help, the checks
made before anything is submitted, the settings each job carries, any kind
of range, and relative paths taken inside WORKDIR.

  submit_script_test.py --render build/render/modeler-render --source .
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

FAKE_SBATCH = """#!/bin/sh
# Records one submission (arguments one a line, then the environment) and
# answers like sbatch --parsable.
n=$(find "$SUBMISSIONS" -name '*.args' | wc -l)
printf '%s\\n' "$@" > "$SUBMISSIONS/$n.args"
env > "$SUBMISSIONS/$n.env"
echo "$((500 + n));testcluster"
"""

RENDER = SOURCE = None


class SubmitScript(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="submit-test-")
        self.bin = f"{self.top}/bin"
        self.submissions = f"{self.top}/submissions"
        self.workdir = f"{self.top}/run"
        self.elsewhere = f"{self.top}/elsewhere"   # where the script is started
        for folder in (self.bin, self.submissions, f"{self.workdir}/Textures", self.elsewhere):
            os.makedirs(folder)
        with open(f"{self.bin}/sbatch", "w") as f:
            f.write(FAKE_SBATCH)
        os.chmod(f"{self.bin}/sbatch", 0o755)
        shutil.copy(f"{SOURCE}/Textures/grass.bmp", f"{self.workdir}/Textures/")
        shutil.copytree(f"{SOURCE}/examples/keys", f"{self.workdir}/anim")

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def submit(self, *args, **settings):
        env = {k: v for k, v in os.environ.items() if k not in ("RENDER", "WORKDIR", "OUT", "RANGE", "SHEET")}
        env.update(PATH=f"{self.bin}:{env['PATH']}", SUBMISSIONS=self.submissions, RENDER=RENDER,
                   WORKDIR=self.workdir)
        env.update(settings)
        return subprocess.run([f"{SOURCE}/cluster/submit-range.sh", *args], env=env, cwd=self.elsewhere,
                              capture_output=True, text=True, timeout=60)

    def submitted(self):
        """[(arguments, environment)] of each sbatch call, in order."""
        calls = []
        for n in range(len(os.listdir(self.submissions)) // 2):
            with open(f"{self.submissions}/{n}.args") as f:
                args = f.read().splitlines()
            with open(f"{self.submissions}/{n}.env") as f:
                env = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
            calls.append((args, env))
        return calls

    def test_help_prints_usage_and_submits_nothing(self):
        for flag in ("--help", "-h"):
            result = self.submit(flag)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("Usage:", result.stdout)
            for setting in ("RANGE", "WORKDIR", "OUT", "SHARDS", "--keys FILE", "--turntable COUNT", "--walk FIRST"):
                self.assertIn(setting, result.stdout)
            self.assertEqual(self.submitted(), [])
        self.assertEqual([line for line in result.stdout.splitlines() if len(line) > 100], [])

    def test_flight_array_and_sheet_job(self):
        result = self.submit(SHARDS="3", JOBS="2", SIZE="100x80", QUALITY="low", EXTRA="--raytrace --samples 2")
        self.assertEqual(result.returncode, 0, result.stderr)
        (array, array_env), (sheet, sheet_env) = self.submitted()
        self.assertIn("--array=0-2", array)
        self.assertIn("--cpus-per-task=2", array)
        self.assertTrue(array[-1].endswith("cluster/render-shard.sbatch"))
        self.assertIn("--dependency=afterok:500", sheet)
        self.assertIn("--kill-on-invalid-dep=yes", sheet)
        self.assertTrue(sheet[-1].endswith("cluster/contact-sheet.sbatch"))
        for args, env in ((array, array_env), (sheet, sheet_env)):
            self.assertIn(f"--chdir={self.workdir}", args)
            self.assertIn("--export=ALL", args)
            self.assertEqual(env["RANGE"], "--fly 0 --frames 189")
            self.assertEqual((env["SIZE"], env["QUALITY"], env["JOBS"]), ("100x80", "low", "2"))
            self.assertEqual(env["EXTRA"], "--raytrace --samples 2")
            self.assertEqual(env["RENDER"], os.path.abspath(RENDER))

    def test_defaults_are_the_renderers(self):
        result = self.submit()
        self.assertEqual(result.returncode, 0, result.stderr)
        help_text = subprocess.run([RENDER, "--help"], capture_output=True, text=True).stdout
        env = self.submitted()[0][1]
        self.assertIn(f"default {env['SIZE']}", help_text)
        self.assertIn(f"(default {env['QUALITY']})", help_text)
        self.assertEqual(env["QUALITY"], "medium")

    def test_keys_turntable_and_walk_ranges_are_submitted(self):
        for range_options in ("--keys anim/wave.keys", "--turntable 36 --walk 45", "--keys anim/wave.keys --turntable 12",
                              "--walk 30 --frames 120"):
            shutil.rmtree(self.submissions)
            os.makedirs(self.submissions)
            result = self.submit(RANGE=range_options)
            self.assertEqual(result.returncode, 0, result.stderr)
            calls = self.submitted()
            self.assertEqual(len(calls), 2)
            self.assertTrue(all(env["RANGE"] == range_options for _, env in calls))

    def test_relative_paths_resolve_inside_workdir(self):
        result = self.submit(OUT="out/f%03d.png", SHEET="sheets/all.png", LOGS="joblogs", POS="anim/wave.pos",
                             RANGE="--keys anim/wave.keys")
        self.assertEqual(result.returncode, 0, result.stderr)
        (array, env), (sheet, _) = self.submitted()
        self.assertEqual(env["OUT"], f"{self.workdir}/out/f%03d.png")
        self.assertEqual(env["SHEET"], f"{self.workdir}/sheets/all.png")
        self.assertEqual(env["POS"], f"{self.workdir}/anim/wave.pos")
        self.assertIn(f"--output={self.workdir}/joblogs/frames-%A_%a.log", array)
        self.assertIn(f"--output={self.workdir}/joblogs/sheet-%j.log", sheet)
        self.assertTrue(os.path.isdir(f"{self.workdir}/out"))
        self.assertTrue(os.path.isdir(f"{self.workdir}/joblogs"))
        self.assertEqual(os.listdir(self.elsewhere), [])   # nothing made where the script started

    def test_renderer_found_on_path(self):
        os.symlink(os.path.abspath(RENDER), f"{self.bin}/modeler-render")
        result = self.submit(RENDER="")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.submitted()[0][1]["RENDER"], f"{self.bin}/modeler-render")

    def test_bad_settings_submit_nothing(self):
        # (settings, exit status, text of the message): the renderer's own
        # message for its options, with the paths as they were given.
        cases = [
            ({"WORKDIR": f"{self.top}/missing"}, 1, "is not a folder"),
            ({"RENDER": "/nonexistent/modeler-render"}, 1, "'/nonexistent/modeler-render' is not an executable"),
            ({"RENDER": "/bin/false"}, 1, "does not run"),
            ({"SHARDS": "0"}, 2, "SHARDS"),
            ({"JOBS": "two"}, 2, "JOBS"),
            ({"QUALITY": "hi"}, 2, "--quality"),
            ({"EXTRA": "--qualty high"}, 2, "--qualty"),
            ({"RANGE": "--fly 0 --frame 24"}, 2, "--frame"),
            ({"SIZE": "0x10"}, 2, "--size"),
            ({"OUT": "frames/f.png"}, 2, "frames/f.png"),
            ({"SHEET": "sheet.ray"}, 2, "sheet.ray"),
            ({"RANGE": "--keys anim/nothing.keys"}, 1, "'anim/nothing.keys'"),
            ({"POS": "nothing.pos"}, 1, "'nothing.pos'"),
            ({"EXTRA": "--data elsewhere"}, 1, "elsewhere"),
            ({"EXTRA": "--data *"}, 1, "looked in * (--data)"),
            ({"RANGE": ""}, 2, "RANGE is empty"),
            ({"RAYTRACE": "1"}, 2, "leave RANGE empty"),
            ({"RANGE": "", "RAYTRACE": "1", "OUT": "big.ray"}, 2, "--raytrace"),
        ]
        # A file the '*' would match if EXTRA were globbed where the script runs.
        open(f"{self.elsewhere}/glob-bait", "w").close()
        for settings, status, message in cases:
            with self.subTest(settings=settings):
                result = self.submit(**settings)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(self.submitted(), [])
                self.assertEqual(sorted(os.listdir(self.workdir)), ["Textures", "anim"])   # no folder made
                self.assertNotIn(self.workdir, result.stderr.replace(f"WORKDIR '{self.workdir}", ""))
        self.assertFalse(os.path.exists(f"{self.top}/missing"))   # WORKDIR is not made silently
        self.assertEqual(self.submit(EXTRA="--no-texture").returncode, 0)

    def test_one_ray_traced_picture_is_an_array_and_a_join(self):
        result = self.submit(RANGE="", RAYTRACE="1", SHARDS="6", OUT="big.png", SIZE="800x600")
        self.assertEqual(result.returncode, 0, result.stderr)
        (array, env), (join, _) = self.submitted()
        self.assertIn("--array=0-5", array)
        self.assertTrue(array[-1].endswith("cluster/render-shard.sbatch"))
        self.assertIn("--dependency=afterok:500", join)
        self.assertIn("--kill-on-invalid-dep=yes", join)
        self.assertTrue(join[-1].endswith("cluster/join-picture.sbatch"))
        self.assertEqual((env["RAYTRACE"], env["RANGE"], env["OUT"]), ("1", "", f"{self.workdir}/big.png"))
        self.assertIn("part 0 of 6 of a PNG picture 'big.png'", result.stdout)

    def test_the_renderers_check_is_shown(self):
        result = self.submit(SHARDS="4", RANGE="--fly 0 --frames 20", OUT="out/f%03d.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("5 PNG frames, 'out/f000.png' to 'out/f004.png' (340x296; shard 0/4 of 20 frames)", result.stdout)
        self.assertIn("'out' does not exist yet", result.stdout)
        self.assertIn("a contact sheet 'sheet.png'", result.stdout)

    def test_counts_with_leading_zeros_are_decimal(self):
        result = self.submit(SHARDS="010", JOBS="02", RANGE="--fly 0 --frames 20", OUT="out/f%03d.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        (array, array_env), _ = self.submitted()
        self.assertIn("--array=0-9", array)   # ten tasks, as the renderer's --shard K/10 splits the range
        self.assertIn("--cpus-per-task=2", array)
        self.assertEqual((array_env["SHARDS"], array_env["JOBS"]), ("10", "2"))
        self.assertIn("shard 0/10 of 20 frames", result.stdout)

    def test_unexpected_argument_is_a_usage_error(self):
        result = self.submit("--frames")
        self.assertEqual(result.returncode, 2)
        self.assertIn("environment variables", result.stderr)
        self.assertEqual(self.submitted(), [])


def main():
    global RENDER, SOURCE
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True)
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    RENDER, SOURCE = os.path.abspath(args.render), os.path.abspath(args.source)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
