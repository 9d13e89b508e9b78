# The File menu's saves through the real file chooser, and cancelling it.
import re

from harness import ModelerTestCase
from images import read_bmp

RAY_HEADER = ("Qel-raytracer 1.0\n\n"
              "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
              "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n")
RAY_RECORDS = 51              # primitives the creature draws in its start-up pose
NEW_CAMERA = "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000"

# A pose file with another camera and pose than the start-up state.
OTHER_POSE = ("0.500000 2.400000 -16.000000 0.100000 0.000000 0.500000 0.000000\n"
              "3 1.300000\n9 85.000000\n10 40.000000\n17 45.000000\n24 0.200000\n")

NUMBER = r"-?\d+\.\d{6}"
MATRIX_ROW = r"\(%s,%s,%s,%s\),\n" % (NUMBER, NUMBER, NUMBER, NUMBER)
TRANSFORM = r"transform\(\n    %s    %s     %s    %s" % (MATRIX_ROW, MATRIX_ROW, MATRIX_ROW, MATRIX_ROW)
TRIPLE = r"\(%s,%s,%s\)" % (NUMBER, NUMBER, NUMBER)
MATERIAL = r"material=\{\n    diffuse=%s;\n    ambient=%s;\n\}\n" % (TRIPLE, TRIPLE)
RECORD = re.compile(
    TRANSFORM + r"(?:"
    r"scale\(%s,%s,%s,sphere \{\n%s\}\)\)\n" % (NUMBER, NUMBER, NUMBER, MATERIAL) + r"|"
    r"cone \{ height=%s; bottom_radius=%s; top_radius=%s;\n%s\}\)\n" % (NUMBER, NUMBER, NUMBER, MATERIAL) + r"|"
    r"polymesh \{ points=\(%s,%s,%s\); faces=\(\(0,1,2\)\);\n%s\}\)\n" % (TRIPLE, TRIPLE, TRIPLE, MATERIAL) + r")")


def ray_records(text):
    """The records after the fixed header, or None if any text is not a record."""
    if not text.startswith(RAY_HEADER):
        return None
    records, at = [], len(RAY_HEADER)
    while at < len(text):
        match = RECORD.match(text, at)
        if match is None:
            return None
        records.append(match.group(0))
        at = match.end()
    return records


class SaveFilesTest(ModelerTestCase):

    def test_save_raytracer_bitmap_and_position_files(self):
        m = self.modeler
        on_screen = m.settled_model()
        self.keep("on-screen", on_screen)

        m.file_command("Save Raytracer File", "Save RAY File", self.path("scene.ray"))
        text = self.wait_file(self.path("scene.ray")).decode()
        records = ray_records(text)
        self.assertIsNotNone(records, "the ray file is not the header followed by records:\n" + text[:2000])
        self.assertEqual(len(records), RAY_RECORDS)
        self.assertEqual(sum(r.count("sphere {") for r in records) +
                         sum(r.count("cone {") for r in records) +
                         sum(r.count("polymesh {") for r in records), RAY_RECORDS)

        m.file_command("Save Bitmap File", "Save BMP File", self.path("view.bmp"))
        self.wait_file(self.path("view.bmp"))
        image, header = read_bmp(self.path("view.bmp"))
        self.keep("saved-bitmap", image)
        view = m.geometry(m.model)
        self.assertEqual((header["width"], header["height"]), (view.width, view.height))
        self.assertEqual(header["file_size"], 54 + ((view.width * 3 + 3) & ~3) * view.height)
        # The capture is a second draw of the same scene by the same renderer:
        # it is the picture on screen, creature and all.
        self.assertEqual(image.count_diff(on_screen), 0, "the saved bitmap differs from the screen")
        # The creature's bright green body (diffuse 0, 1, 0.5), not just the
        # dark ground and background.
        rgb = image.rgb
        body = sum(1 for i in range(0, len(rgb), 3) if rgb[i + 1] > 120 and rgb[i + 1] > rgb[i] + 40)
        self.assertGreater(body, 2000, "the saved bitmap shows no creature")

        m.file_command("Save Position File", "Save .pos File", self.path("pose.pos"))
        lines = self.wait_file(self.path("pose.pos")).decode().split("\n")
        self.assertEqual(lines[-1], "", "the position file does not end with a line end")
        lines = lines[:-1]
        self.assertEqual(len(lines), 28)
        self.assertEqual(lines[0], NEW_CAMERA)
        for i, line in enumerate(lines[1:]):
            self.assertRegex(line, r"^%d %s$" % (i, NUMBER))
        self.assertEqual(lines[4], "3 0.720000")          # Height
        self.assertEqual(lines[10], "9 30.000000")        # Wave Left Arm

        # Nothing of this changed the picture on screen.
        m.sync()
        self.assertEqual(m.model_shot("after-saves").count_diff(on_screen), 0)

    def test_cancelled_chooser_writes_and_changes_nothing(self):
        m = self.modeler
        other = self.path("other.pos")
        with open(other, "w") as f:
            f.write(OTHER_POSE)
        start = m.settled_model()
        # (item, chooser message, typed path, how the chooser is cancelled)
        commands = [("Save Raytracer File", "Save RAY File", self.path("cancelled.ray"), "Escape"),
                    ("Save Bitmap File", "Save BMP File", self.path("cancelled.bmp"), "Escape"),
                    ("Save Position File", "Save .pos File", self.path("cancelled.pos"), "close request"),
                    ("Open Position File", "Open .pos File", other, "Escape"),
                    ("Open Position File", "Open .pos File", other, "close request")]
        for item, message, path, cancel in commands:
            with self.subTest(item=item, cancel=cancel):
                m.cancelled_file_command(item, message, path, by_close_request=(cancel == "close request"))
                m.sync()
                self.assertEqual(self.files_in_tmp(), ["other.pos"])
                self.assertEqual(m.model_shot(item).count_diff(start), 0, item + " changed the view")
                self.assertTrue(m.running())
        # The chooser does work: the same path with Return opens the file.
        m.file_command("Open Position File", "Open .pos File", other)
        self.assertGreater(m.settled_model("opened").count_diff(start), 3000, "Return did not open the file")
