# Opening position files: a file with another camera and pose changes the
# picture, and a file the modeler saved brings the same picture back.
from harness import ModelerTestCase
from test_files import OTHER_POSE


class PositionFileTest(ModelerTestCase):

    def test_open_changes_the_picture_and_a_saved_file_reproduces_it(self):
        m = self.modeler
        start = m.settled_model()
        self.keep("start", start)
        other = self.path("other.pos")
        with open(other, "w") as f:
            f.write(OTHER_POSE)

        m.file_command("Open Position File", "Open .pos File", other)
        opened = m.settled_model()
        self.keep("opened", opened)
        self.assertGreater(opened.count_diff(start), 3000)

        m.file_command("Save Position File", "Save .pos File", self.path("saved.pos"))
        saved = self.wait_file(self.path("saved.pos")).decode().splitlines()
        self.assertEqual(len(saved), 28)
        self.assertEqual(saved[0], OTHER_POSE.splitlines()[0])
        for line in OTHER_POSE.splitlines()[1:]:
            self.assertIn(line, saved)

        # Orbit the camera with a left drag in the view, then open the saved file.
        view = m.geometry(m.model)
        centre = (view.x + view.width // 2, view.y + view.height // 2)
        m.drag(centre, (centre[0] + 80, centre[1] + 30))
        orbited = m.settled_model()
        self.keep("orbited", orbited)
        self.assertGreater(orbited.count_diff(opened), 3000, "the orbit did not move the camera")

        m.file_command("Open Position File", "Open .pos File", self.path("saved.pos"))
        reopened = m.settled_model()
        self.keep("reopened", reopened)
        self.assertEqual(reopened.count_diff(opened), 0, "the saved file does not reproduce the picture")

        # A fresh modeler shows the same picture from the saved file.
        m = self.start_another()
        m.file_command("Open Position File", "Open .pos File", self.path("saved.pos"))
        fresh = m.settled_model()
        self.keep("fresh", fresh)
        self.assertEqual(fresh.count_diff(opened), 0, "a fresh modeler shows another picture")
