# How the program ends: only File > Exit ends it, with status 0.
from harness import ModelerTestCase
from xsession import poll

WAIT = 30


class LifecycleTest(ModelerTestCase):

    def test_close_request_and_escape_leave_it_running(self):
        m = self.modeler
        for wid in (m.controls, m.model):
            self.x.send_close_request(wid)
        m.sync()
        self.assertTrue(m.running(), "a close request ended the program")
        self.assertTrue(m.windows_shown(), "a close request closed a window")
        for wid in (m.controls, m.model):
            self.input.do("windowfocus", "--sync", wid)
            self.input.key("Escape")
        m.sync()
        self.assertTrue(m.running(), "Escape ended the program")
        self.assertTrue(m.windows_shown(), "Escape closed a window")
        m.choose("File", "Exit")
        self.assertEqual(m.wait_exit(), 0)

    def test_exit_while_animating(self):
        m = self.modeler
        still = m.settled_model()
        m.choose("Animate", "Enable")
        poll(lambda: m.model_shot().count_diff(still) > 0, WAIT, what="the animation to start")
        m.choose("File", "Exit")
        self.assertEqual(m.wait_exit(), 0)
