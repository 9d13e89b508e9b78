# The headless renderer and the modeler agree byte for byte: for the same
# position file and size, modeler-render writes the bitmap and the ray file
# that the modeler saves after File > Open Position File.
import os
import subprocess

from harness import Config, ModelerTestCase
from test_files import OTHER_POSE


class RenderAgreementTest(ModelerTestCase):

    def render(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}   # it needs no display
        result = subprocess.run([Config.render] + list(args), cwd=Config.repo, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, "modeler-render %s: %s" % (
            " ".join(args), result.stderr.decode(errors="replace")))

    def test_renderer_writes_what_the_modeler_saves(self):
        if Config.render is None:
            self.skipTest("modeler-render was not built")
        m = self.modeler
        pose = self.path("pose.pos")
        with open(pose, "w") as f:
            f.write(OTHER_POSE)
        start = m.wait_model_stable(what="the first frame")
        m.file_command("Open Position File", "Open .pos File", pose)
        m.wait_model_stable(differs_from=start, what="the view after opening the pose file")
        m.file_command("Save Bitmap File", "Save BMP File", self.path("modeler.bmp"))
        m.file_command("Save Raytracer File", "Save RAY File", self.path("modeler.ray"))
        saved_bmp = self.wait_file(self.path("modeler.bmp"))
        saved_ray = self.wait_file(self.path("modeler.ray"))

        view = m.geometry(m.model)
        size = "%dx%d" % (view.width, view.height)
        self.render("--pos", pose, "--size", size, "-o", self.path("render.bmp"))
        self.render("--pos", pose, "--size", size, "-o", self.path("render.ray"))
        with open(self.path("render.bmp"), "rb") as f:
            rendered_bmp = f.read()
        with open(self.path("render.ray"), "rb") as f:
            rendered_ray = f.read()

        self.assertEqual(len(rendered_bmp), len(saved_bmp))
        if rendered_bmp != saved_bmp:
            differing = sum(1 for a, b in zip(rendered_bmp, saved_bmp) if a != b)
            self.fail("the bitmaps differ in %d of %d bytes" % (differing, len(saved_bmp)))
        self.assertEqual(rendered_ray.decode(), saved_ray.decode())
