# The View and Animate menus, seen in the model window.
import time

from harness import ModelerTestCase
from xsession import poll

WAIT = 30


class ViewMenuTest(ModelerTestCase):

    def test_render_mode_and_quality_items_change_the_picture(self):
        m = self.modeler
        start = m.settled_model()
        self.keep("normal-medium", start)
        # (item, least number of pixels it changes from the picture before)
        steps = [("Wireframe", 5000), ("Poor Quality", 300), ("High Quality", 300),
                 ("Flat Shaded", 1000)]
        previous = start
        for item, least in steps:
            with self.subTest(item=item):
                m.choose("View", item)
                picture = m.settled_model()
                self.keep(item, picture)
                self.assertGreater(picture.count_diff(previous), least, item)
                previous = picture
        # Back to the starting items: the very first picture again.
        m.choose("View", "Normal")
        m.choose("View", "Medium Quality")
        back = m.settled_model()
        self.keep("back", back)
        self.assertEqual(back.count_diff(start), 0, "Normal and Medium Quality do not restore the view")

    def test_animate_enable_plays_until_chosen_again(self):
        m = self.modeler
        still = m.settled_model()
        m.choose("Animate", "Enable")
        # With no input at all, the view keeps changing.
        seen = {still.rgb}

        def several_frames():
            seen.add(m.model_shot().rgb)
            return len(seen) >= 6
        poll(several_frames, WAIT, what="the animation to show 6 different frames")
        self.keep("animating", m.model_shot())

        m.choose("Animate", "Enable")
        stopped = m.settled_model()   # a frame the last tick asked for is drawn by now
        self.keep("stopped", stopped)
        # Watch for two more seconds: at 40 frames a second a running
        # animation would change the picture many times.
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            self.assertEqual(m.model_shot().count_diff(stopped), 0, "the view changes after Enable was chosen again")
            time.sleep(0.1)
        self.assertTrue(m.running())
