# Drives one running modeler through real X input: finds and places its two
# windows, measures menus and browser lines from screenshots, works the file
# chooser, and takes the pictures the tests compare.
import os
import subprocess
import tempfile
import time

from images import runs
from xsession import die_with_parent, poll, stop_process

CONTROLS_TITLE = "Vorlan Modeler (Tesk)"
MODEL_TITLE = "Model"
CONTROLS_AT = (0, 0)            # where the tests put the controls window
MODEL_AT = (800, 560)           # ... and the model window: away from menus and dialogs
MENU_BAR_HEIGHT = 25
WAIT = 30                       # seconds: limit of every wait on the program
CHOOSER_SETTLE = 0.3            # seconds the file chooser must stay unchanged (see chooser)

# Item labels of each menu, in order; used to check how many rows a menu shows.
MENUS = {
    "File": ["Save Raytracer File", "Save Bitmap File", "Open Position File",
             "Save Position File", "Exit"],
    "View": ["Normal", "Flat Shaded", "Wireframe", "High Quality", "Medium Quality",
             "Low Quality", "Poor Quality"],
    "Animate": ["Enable"],
}


def _regex(title):
    return "^" + "".join("\\" + c if c in "()[].*+?^$|\\" else c for c in title) + "$"


def is_text(pixel):
    """Text pixels: the toolkit's anti-aliased black text, darker than its
    grey (192) and white backgrounds."""
    return max(pixel) < 150


class Modeler:
    def __init__(self, harness, binary, cwd):
        self.h = harness
        self.x, self.input = harness.x, harness.input
        # Output goes to files: a full pipe would block the program.
        self.stdout, self.stderr = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [binary], cwd=cwd, env=dict(os.environ, DISPLAY=harness.display),
            stdout=self.stdout, stderr=self.stderr, preexec_fn=die_with_parent)
        self.menu_titles = None
        self.browser_lines = None
        try:
            self.controls = self._find_window(CONTROLS_TITLE)
            self.model = self._find_window(MODEL_TITLE)
            self._place(self.controls, *CONTROLS_AT)
            self._place(self.model, *MODEL_AT)
            # The menu bar is measured once the controls window shows it;
            # after a sync the first frame has been drawn, so it shows more
            # than the black clear colour (polled all the same, briefly).
            self.menu_titles = poll(self._measure_menu_titles, WAIT, what="the menu bar to be drawn")
            self.sync()
            poll(lambda: self.model_shot().distinct_colours() >= 10, WAIT, what="the first frame")
        except BaseException:
            harness.output = self.stop()
            raise

    # --- process ---------------------------------------------------------

    def running(self):
        return self.process.poll() is None

    def stop(self):
        """Ends the program if it still runs (by its process id); returns its
        standard output and error."""
        stop_process(self.process)
        texts = []
        for f in (self.stdout, self.stderr):
            f.seek(0)
            texts.append(f.read().decode(errors="replace"))
        return tuple(texts)

    def wait_exit(self, timeout=WAIT):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the modeler still runs %d s after File > Exit" % timeout)

    # --- windows ---------------------------------------------------------

    def _find_window(self, title):
        def found():
            if self.process.poll() is not None:
                raise AssertionError('the modeler ended with status %d before its window "%s" appeared'
                                     % (self.process.returncode, title))
            return self.input.search_name(_regex(title))
        ids = poll(found, WAIT, what='a window titled "%s"' % title)
        if len(ids) != 1:
            raise AssertionError('%d windows titled "%s"' % (len(ids), title))
        wid = ids[0]
        poll(lambda: self.viewable(wid), WAIT, what='window "%s" mapped' % title)
        return wid

    def _place(self, wid, x, y):
        def moved():
            info = self.x.info(wid)
            return info is not None and (info.x, info.y) == (x, y)
        self.input.do("windowmove", wid, x, y)
        poll(moved, WAIT, what="window 0x%x to move to %d,%d" % (wid, x, y))

    def viewable(self, wid):
        info = self.x.info(wid)
        return info is not None and info.viewable

    def geometry(self, wid):
        info = self.x.info(wid)
        if info is None:
            raise AssertionError("window 0x%x is gone" % wid)
        return info

    def windows_shown(self):
        """Both windows still exist and are mapped."""
        a, b = self.x.info(self.controls), self.x.info(self.model)
        return a is not None and b is not None and a.viewable and b.viewable

    def popups(self):
        """Mapped override-redirect windows: the open menus."""
        return [w for w in self.x.top_level_windows() if w.viewable and w.override_redirect]

    # --- pictures --------------------------------------------------------

    def shot(self, wid, label=None):
        info = self.geometry(wid)
        image = self.x.grab(info.x, info.y, info.width, info.height)
        if label:
            self.h.keep(label, image)
        return image

    def model_shot(self, label=None):
        return self.shot(self.model, label)

    def controls_shot(self, label=None):
        return self.shot(self.controls, label)

    def settled_model(self, label=None):
        """The view once the program has handled every event sent so far and
        drawn what they asked for (see sync): no waiting for a picture to
        stay unchanged for some time."""
        self.sync()
        return self.model_shot(label)

    def wait_window_stable(self, wid, what, settle=None, timeout=None, interval=0.05):
        """Waits until a window shows the same picture for `settle` seconds.
        Only for what no sync can reach: a modal dialog's own start-up."""
        settle = CHOOSER_SETTLE if settle is None else settle
        timeout = WAIT if timeout is None else timeout
        state = {"last": None, "since": None}

        def settled():
            image = self.shot(wid)
            now = time.monotonic()
            if state["last"] is None or image.rgb != state["last"].rgb:
                state["last"], state["since"] = image, now
                return None
            return image if now - state["since"] >= settle else None
        return poll(settled, timeout, interval=interval, what=what)

    def wait_model_stable(self, differs_from=None, what="the view to settle", settle=0.3):
        """Waits until the view shows the same picture for `settle` seconds
        (and, if given, a picture different from differs_from); returns it.
        Only for a drag, where a mouse button is held and sync cannot run."""
        state = {"last": None, "since": None}

        def settled():
            image = self.model_shot()
            now = time.monotonic()
            if state["last"] is None or image.rgb != state["last"].rgb:
                state["last"], state["since"] = image, now
                return None
            if now - state["since"] < settle:
                return None
            if image.distinct_colours() < 10:
                return None                     # still the black clear colour
            if differs_from is not None and image.count_diff(differs_from) == 0:
                return None
            return image
        return poll(settled, WAIT, interval=0.05, what=what)

    # --- menus -----------------------------------------------------------

    def _measure_menu_titles(self):
        """x centres of the menu bar's titles, from the text pixels in the
        bar; None until the bar shows as many titles as there are menus."""
        bar = self.controls_shot("menu-bar").crop(0, 0, 395, MENU_BAR_HEIGHT)
        columns = [any(is_text(bar.pixel(x, y)) for y in range(3, MENU_BAR_HEIGHT - 3))
                   for x in range(bar.width)]
        words = runs(columns, min_length=3, max_gap=6)    # letters of one title join up
        if len(words) != len(MENUS):
            return None
        return dict(zip(MENUS, [(s + e) // 2 for s, e in words]))

    def open_menu(self, title):
        """Clicks a menu title and returns the rows' centres (root coordinates)
        of the menu window that opens."""
        if self.menu_titles is None:
            self.menu_titles = poll(self._measure_menu_titles, WAIT, what="the menu bar to be drawn")
        origin = self.geometry(self.controls)
        self.input.click(origin.x + self.menu_titles[title], origin.y + MENU_BAR_HEIGHT // 2)
        # The toolkit shows the highlighted title in a small window of its
        # own over the bar; the menu is the window below the bar.
        bar_bottom = origin.y + MENU_BAR_HEIGHT
        menus = poll(lambda: [w for w in self.popups() if w.y >= bar_bottom - 2], WAIT,
                     what="the %s menu to open" % title)
        if len(menus) != 1:
            raise AssertionError("%d menus open: %r" % (len(menus), menus))
        menu = menus[0]
        return poll(lambda: self._menu_rows(menu, len(MENUS[title])), WAIT,
                    what="the %d rows of the %s menu to be drawn" % (len(MENUS[title]), title))

    def _menu_rows(self, menu, expected):
        """Centres of the menu's item rows, or None until it shows `expected` rows."""
        image = self.x.grab(menu.x, menu.y, menu.width, menu.height)
        # Rows with text; a divider is a line across nearly the whole menu.
        flags = []
        for y in range(image.height):
            dark = sum(1 for x in range(2, image.width - 2) if is_text(image.pixel(x, y)))
            flags.append(0 < dark < 0.6 * image.width)
        rows = runs(flags, min_length=5, max_gap=1)
        if len(rows) != expected:
            return None
        self.h.keep("menu", image)
        return [(menu.x + menu.width // 2, menu.y + (s + e) // 2) for s, e in rows]

    def choose(self, title, item):
        """Opens a menu and clicks one of its items."""
        rows = self.open_menu(title)
        x, y = rows[MENUS[title].index(item)]
        self.input.click(x, y)
        poll(lambda: not self.popups(), WAIT, what="the %s menu to close" % title)

    # --- file chooser ----------------------------------------------------

    def chooser(self, message):
        ids = poll(lambda: self.input.search_name(_regex(message)), WAIT,
                   what='the file chooser "%s"' % message)
        wid = ids[0]
        poll(lambda: self.viewable(wid), WAIT, what="the file chooser mapped")
        # After it is mapped the chooser fills its list and preview, letting
        # events through meanwhile, and only then gives its field the focus:
        # keys sent before that go elsewhere. A sync cannot tell when that is
        # done (the menu bar is blocked while the dialog is up), so wait for
        # the dialog to settle and click into the field first.
        x, y = poll(lambda: self._filename_field(self.wait_window_stable(wid, what="the file chooser to settle")),
                    WAIT, what="the file name field of the chooser")
        info = self.geometry(wid)
        self.input.do("windowfocus", "--sync", wid)
        self.input.click(info.x + x, info.y + y)
        return wid

    @staticmethod
    def _filename_field(image):
        """A point inside the chooser's file name field: the lowest wide white
        box of the dialog (the file list above it is white too); None while
        there is none."""
        white = [sum(1 for x in range(image.width) if min(image.pixel(x, y)) >= 245)
                 for y in range(image.height)]
        boxes = runs([count > 0.4 * image.width for count in white], min_length=10)
        if not boxes:
            return None
        top, bottom = boxes[-1]
        y = (top + bottom) // 2
        xs = [x for x in range(image.width) if min(image.pixel(x, y)) >= 245]
        return xs[-1] - 8, y

    def type_path(self, wid, path):
        """Types an absolute path into the chooser's field: keeps the field's
        leading '/', selects the rest and types over it; Delete drops a
        completion the chooser may have left selected."""
        assert path.startswith("/")
        self.input.key("Home", "Right", "shift+End")
        self.input.type_text(path[1:])
        self.input.key("Delete")

    def wait_closed(self, wid, what):
        poll(lambda: not self.viewable(wid), WAIT, what=what)

    def file_command(self, item, message, path):
        """Runs a File menu command and gives the chooser a path."""
        self.choose("File", item)
        wid = self.chooser(message)
        self.type_path(wid, path)
        self.h.keep("chooser", self.shot(wid))
        self.input.key("Return")
        self.wait_closed(wid, 'the file chooser "%s" to close after Return' % message)

    def cancelled_file_command(self, item, message, path, by_close_request=False):
        """Runs a File menu command, types a path, then cancels the chooser
        with Escape or with a window manager's close request."""
        self.choose("File", item)
        wid = self.chooser(message)
        self.type_path(wid, path)
        self.h.keep("chooser-before-cancel", self.shot(wid))
        if by_close_request:
            self.x.send_close_request(wid)
        else:
            self.input.key("Escape")
        self.wait_closed(wid, 'the file chooser "%s" to close on %s' % (
            message, "a close request" if by_close_request else "Escape"))

    def sync(self):
        """Proves the program has handled every event sent so far and drawn
        what they damaged: it opens the Animate menu (events are handled in
        order) and closes it again. The menu closes only after the program's
        next event round, and the X server carries out one client's requests
        in order, so the pictures drawn before then are on screen."""
        self.open_menu("Animate")
        self.input.key("Escape")
        poll(lambda: not self.popups(), WAIT, what="the Animate menu to close on Escape")

    # --- control browser and sliders ---------------------------------------

    def _measure_browser_lines(self):
        """Centres of the browser's visible lines (window coordinates), from
        the first letter of each name: capitals, so lines never touch."""
        image = self.controls_shot("browser")
        x0 = 3
        while not any(is_text(image.pixel(x0, y)) for y in range(28, 320)):
            x0 += 1
            if x0 > 20:
                raise AssertionError("no text found in the control browser")
        flags = [any(is_text(image.pixel(x, y)) for x in range(x0, x0 + 8))
                 for y in range(MENU_BAR_HEIGHT + 2, 323)]
        lines = runs(flags, min_length=4)
        centres = [(x0 + 10, MENU_BAR_HEIGHT + 2 + (s + e) // 2) for s, e in lines]
        steps = {b[1] - a[1] for a, b in zip(centres, centres[1:])}
        if len(centres) < 10 or max(steps) - min(steps) > 1:
            raise AssertionError("browser lines not evenly spaced: %r" % centres)
        return centres

    def select_lines(self, *numbers):
        """Clicks browser line numbers[0], then ctrl-clicks the others (1-based)."""
        if self.browser_lines is None:
            self.browser_lines = self._measure_browser_lines()
        origin = self.geometry(self.controls)
        for k, n in enumerate(numbers):
            x, y = self.browser_lines[n - 1]
            self.input.move_mouse(origin.x + x, origin.y + y)
            if k == 0:
                self.input.do("click", 1)
            else:
                self.input.do("keydown", "ctrl")
                self.input.do("click", 1)
                self.input.do("keyup", "ctrl")

    def slider_rows(self, image=None):
        """Vertical extents (window coordinates) of the sliders shown in the
        control panel: each has a white value box, the label boxes are grey."""
        image = image or self.controls_shot("panel")
        panel_x, panel_w = 147, 221           # inside the pack, left of the scroll bar
        flags = [any(min(image.pixel(x, y)) >= 240 for x in range(panel_x, panel_x + panel_w))
                 for y in range(MENU_BAR_HEIGHT, image.height - 1)]
        return [(MENU_BAR_HEIGHT + s, MENU_BAR_HEIGHT + e) for s, e in runs(flags, min_length=6, max_gap=2)]

    def drag(self, start, end, steps=8, button=1):
        """A real drag in root coordinates. Before the release it waits until
        the view shows the last step, so the release carries no motion the
        toolkit would merge into it."""
        before = self.model_shot("before-drag")
        self.input.move_mouse(*start)
        self.input.do("mousedown", button)
        for k in range(1, steps + 1):
            self.input.move_mouse(start[0] + (end[0] - start[0]) * k // steps,
                                  start[1] + (end[1] - start[1]) * k // steps)
        dragged = self.wait_model_stable(differs_from=before, what="the view to show the drag")
        self.input.do("mouseup", button)
        return dragged
