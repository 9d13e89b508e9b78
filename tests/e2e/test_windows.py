# The two windows, the control browser and the sliders.
from harness import ModelerTestCase
from modeler_driver import is_text
from xsession import poll

WAIT = 30


class WindowsTest(ModelerTestCase):

    def test_both_windows_appear_with_their_titles_and_sizes(self):
        m = self.modeler       # found each window by its exact title
        controls, model = m.geometry(m.controls), m.geometry(m.model)
        self.assertEqual((controls.width, controls.height), (395, 326))
        self.assertEqual((model.width, model.height), (340, 296))
        picture = m.model_shot("model")
        self.assertGreater(picture.distinct_colours(), 50, "the model window shows no scene")
        self.assertEqual(m.slider_rows(), [], "a slider shows before any name is selected")

    def test_selecting_two_names_shows_two_sliders(self):
        m = self.modeler
        m.select_lines(4, 1)   # Height, then X Position with ctrl
        rows = poll(lambda: (lambda r: r if len(r) == 2 else None)(m.slider_rows()), WAIT,
                    what="two sliders in the control panel")
        for top, bottom in rows:
            self.assertTrue(14 <= bottom - top <= 22, "slider rows %r" % rows)
        # Each slider sits under its 20-pixel label box holding the name.
        self.assertEqual(rows[1][0] - rows[0][0], 40, "slider rows %r" % rows)
        panel = m.controls_shot("two-sliders")
        for top, _ in rows:
            label = panel.crop(147, top - 20, 221, 18)
            self.assertTrue(any(is_text(label.pixel(x, y)) for x in range(label.width)
                                for y in range(label.height)), "no label above the slider at %d" % top)
        m.select_lines(7)      # a plain click selects only that line
        poll(lambda: len(m.slider_rows()) == 1, WAIT, what="one slider after a plain click")

    def test_dragging_a_slider_changes_the_picture(self):
        m = self.modeler
        before = m.model_shot("before")
        m.select_lines(1)      # X Position: -5 to 5, starts at 0, its knob in the middle
        rows = poll(lambda: (lambda r: r if len(r) == 1 else None)(m.slider_rows()), WAIT,
                    what="the X Position slider")
        origin = m.geometry(m.controls)
        y = origin.y + (rows[0][0] + rows[0][1]) // 2
        knob_x = origin.x + 145 + 35 + (225 - 35) // 2   # right of the 35-pixel value box
        self.assertEqual(m.model_shot().count_diff(before), 0, "selecting a name changed the view")
        dragged = m.drag((knob_x, y), (knob_x + 60, y))
        after = m.settled_model()
        self.keep("after", after)
        self.assertGreater(after.count_diff(before), 1000, "the creature did not move")
        self.assertEqual(after.count_diff(dragged), 0, "the release moved the slider again")
        # The slider, not the view, moved: the camera did not change.
        m.file_command("Save Position File", "Save .pos File", self.path("dragged.pos"))
        lines = self.wait_file(self.path("dragged.pos")).decode().splitlines()
        self.assertEqual(lines[0], "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000")
        index, value = lines[1].split()
        self.assertEqual(index, "0")
        self.assertGreater(float(value), 1.0, "X Position after the drag")

