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
        start = m.settled_model()
        m.file_command("Open Position File", "Open .pos File", pose)
        self.assertGreater(m.settled_model("opened").count_diff(start), 3000, "the pose file was not opened")
        view = m.geometry(m.model)
        size = "%dx%d" % (view.width, view.height)

        m.file_command("Save Bitmap File", "Save BMP File", self.path("modeler.bmp"))
        m.file_command("Save Raytracer File", "Save RAY File", self.path("modeler.ray"))
        self.render("--pos", pose, "--size", size, "-o", self.path("render.bmp"))
        self.render("--pos", pose, "--size", size, "-o", self.path("render.ray"))
        self.assertSameBitmap("modeler.bmp", "render.bmp")
        self.assertEqual(self.wait_file(self.path("render.ray")).decode(),
                         self.wait_file(self.path("modeler.ray")).decode())

        # Render mode and quality chosen in the View menu match the options.
        m.choose("View", "Wireframe")
        m.choose("View", "Low Quality")
        m.file_command("Save Bitmap File", "Save BMP File", self.path("modeler-wire.bmp"))
        self.render("--pos", pose, "--size", size, "--mode", "wireframe", "--quality", "low",
                    "-o", self.path("render-wire.bmp"))
        self.assertSameBitmap("modeler-wire.bmp", "render-wire.bmp")

    def assertSameBitmap(self, saved_name, rendered_name):
        saved, rendered = self.wait_file(self.path(saved_name)), self.wait_file(self.path(rendered_name))
        self.assertEqual(len(rendered), len(saved), rendered_name)
        if rendered != saved:
            differing = sum(1 for a, b in zip(rendered, saved) if a != b)
            self.fail("%s and %s differ in %d of %d bytes" % (
                saved_name, rendered_name, differing, len(saved)))
