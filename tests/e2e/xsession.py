# A private X server for the end-to-end tests and the few things the tests do
# with it: read pixels, list and inspect windows, send a close request, and
# drive real input through xdotool.
import ctypes
import ctypes.util
import os
import select
import signal
import subprocess
import time

from images import Image


def die_with_parent():
    """For Popen's preexec_fn: the child gets SIGTERM when the test runner
    dies (a CTest time-out kills only the runner)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)   # PR_SET_PDEATHSIG


def stop_process(process):
    """Ends a child if it still runs: terminate, then kill after 10 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def poll(condition, timeout, interval=0.05, what="condition"):
    """Calls condition() until it returns something true or timeout seconds
    have passed; returns that value, or raises AssertionError naming what."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class XvfbServer:
    """Xvfb on a display number nobody else uses. -displayfd lets the server
    pick the number (it skips numbers with a lock file or socket) and tells us
    when it is ready; the server is stopped by its process id."""

    def __init__(self, width=1280, height=1024):
        self.size = (width, height)
        self.process = None
        self.display = None

    def start(self, timeout=30):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx24" % self.size, "-nolisten", "tcp",
             # No reset when the last client leaves: a client connecting
             # during one is refused.
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(write_fd)
        text = b""
        deadline = time.monotonic() + timeout
        try:
            while not text.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    break
                ready, _, _ = select.select([read_fd], [], [], min(left, 0.5))
                if ready:
                    chunk = os.read(read_fd, 64)
                    if not chunk:
                        break
                    text += chunk
        finally:
            os.close(read_fd)
        if not text.strip().isdigit():
            self.stop()
            raise RuntimeError("Xvfb did not report a display number")
        self.display = ":" + text.strip().decode()
        socket = "/tmp/.X11-unix/X" + text.strip().decode()
        poll(lambda: os.path.exists(socket), timeout, what="the X socket " + socket)
        return self.display

    def stop(self):
        if self.process is not None:
            stop_process(self.process)
        self.process = None


# --- Xlib through ctypes -----------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessageEvent),
                ("pad", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IS_VIEWABLE = 2       # map_state of a mapped window whose ancestors are mapped
_Z_PIXMAP = 2
_CLIENT_MESSAGE = 33


class WindowInfo:
    def __init__(self, wid, attrs):
        self.id = wid
        self.x, self.y = attrs.x, attrs.y
        self.width, self.height = attrs.width, attrs.height
        self.viewable = attrs.map_state == IS_VIEWABLE
        self.override_redirect = bool(attrs.override_redirect)

    def __repr__(self):
        return "Window(0x%x %dx%d+%d+%d%s%s)" % (
            self.id, self.width, self.height, self.x, self.y,
            " viewable" if self.viewable else "", " override-redirect" if self.override_redirect else "")


class XConnection:
    """One Xlib connection used to read pixels and window attributes. X
    errors (a window that vanished between two calls) are recorded, not
    fatal, so a test can fail with its own message."""

    def __init__(self, display):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.POINTER(_XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(_XWindowAttributes)]
        lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                              ctypes.c_int, ctypes.c_int,
                                              ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_ulong)]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                   ctypes.c_long, ctypes.POINTER(_XEvent)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.errors = 0

        def on_error(_display, _event):
            self.errors += 1
            return 0
        self._handler = _ERROR_HANDLER(on_error)   # kept alive as long as the connection
        lib.XSetErrorHandler(self._handler)
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = lib.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def grab(self, x, y, width, height):
        """What the screen shows in a rectangle of the root window, as RGB."""
        image = self.lib.XGetImage(self.dpy, self.root, x, y, width, height, 0xFFFFFFFF, _Z_PIXMAP)
        if not image:
            raise AssertionError("XGetImage failed for %dx%d+%d+%d" % (width, height, x, y))
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise AssertionError("unexpected %d bits per pixel" % im.bits_per_pixel)
            stride = im.bytes_per_line
            raw = ctypes.string_at(im.data, stride * height)
        finally:
            self.lib.XDestroyImage(image)
        rows = [raw[r * stride: r * stride + width * 4] for r in range(height)]
        bgrx = b"".join(rows)
        rgb = bytearray(width * height * 3)
        rgb[0::3] = bgrx[2::4]
        rgb[1::3] = bgrx[1::4]
        rgb[2::3] = bgrx[0::4]
        return Image(width, height, bytes(rgb))

    def children(self, parent=None):
        parent = self.root if parent is None else parent
        root_ret, parent_ret = ctypes.c_ulong(), ctypes.c_ulong()
        kids = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, parent, ctypes.byref(root_ret), ctypes.byref(parent_ret),
                                   ctypes.byref(kids), ctypes.byref(count)):
            return []
        result = [kids[i] for i in range(count.value)]
        if kids:
            self.lib.XFree(kids)
        return result

    def info(self, wid):
        """Attributes of a window, its position in root coordinates; None if gone."""
        attrs = _XWindowAttributes()
        before = self.errors
        ok = self.lib.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attrs))
        if not ok or self.errors != before:
            return None
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates(self.dpy, wid, self.root, 0, 0,
                                       ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
        if self.errors != before:
            return None
        info = WindowInfo(wid, attrs)
        info.x, info.y = rx.value, ry.value
        return info

    def top_level_windows(self):
        return [i for i in (self.info(w) for w in self.children()) if i is not None]

    def send_close_request(self, wid):
        """The client message a window manager's close button sends."""
        protocols = self.lib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        delete = self.lib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = wid
        event.xclient.message_type = protocols
        event.xclient.format = 32
        event.xclient.data[0] = delete
        event.xclient.data[1] = 0   # CurrentTime
        if not self.lib.XSendEvent(self.dpy, wid, 0, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        self.lib.XSync(self.dpy, 0)


# --- xdotool -----------------------------------------------------------------

class Input:
    """Real X input (XTEST) through xdotool on one display."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def run(self, *args):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return result.returncode, result.stdout.decode(errors="replace")

    def do(self, *args):
        code, out = self.run(*args)
        if code != 0:
            raise AssertionError("xdotool %s failed (%d)" % (" ".join(map(str, args)), code))
        return out

    def search_name(self, regex):
        code, out = self.run("search", "--onlyvisible", "--name", regex)
        return [int(line) for line in out.split()] if code == 0 else []

    def mouse_location(self):
        out = self.do("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def move_mouse(self, x, y):
        # --sync waits for the pointer to move, so it would hang until its
        # own time limit when the pointer is already there.
        if self.mouse_location() != (x, y):
            self.do("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        self.move_mouse(x, y)
        self.do("click", button)

    def key(self, *keys):
        self.do("key", "--delay", 40, *keys)

    def type_text(self, text):
        self.do("type", "--delay", 40, text)
