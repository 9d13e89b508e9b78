# The end-to-end suite's runner and test base class. One run starts one
# private Xvfb; every test starts a fresh modeler on it. The screenshots a
# test takes are kept in memory and written as PNG files when it fails.
import argparse
import os
import re
import shutil
import sys
import tempfile
import unittest

from modeler_driver import Modeler
from xsession import Input, XConnection, XvfbServer, poll

WAIT = 30


class Config:
    modeler = None          # the modeler binary under test
    render = None           # the headless renderer binary, or None
    repo = None             # working directory of the programs (reads Textures/grass.bmp)
    artifacts = None        # folder for the pictures of failing tests
    keep_all = False        # write the pictures of passing tests too
    display = None
    x = None
    input = None


class ModelerTestCase(unittest.TestCase):
    """Starts a fresh modeler for each test, with its windows placed apart."""

    def setUp(self):
        self._failed = False
        self._torn_down = False
        self._shots = []
        self.output = ("", "")
        self.display, self.x, self.input = Config.display, Config.x, Config.input
        self.tmp = tempfile.mkdtemp(prefix="modeler-e2e-")
        self.modeler = None
        self.addCleanup(self._finish)     # runs also when the start below fails
        self.modeler = Modeler(self, Config.modeler, Config.repo)

    def keep(self, label, image):
        """Remembers a picture for the artefacts of a failing test."""
        self._shots.append((label, image))
        del self._shots[:-60]               # the latest are the ones that explain a failure

    def start_another(self):
        """Ends the running modeler and starts a fresh one."""
        self.output = self.modeler.stop()
        self.modeler = None
        self.modeler = Modeler(self, Config.modeler, Config.repo)
        return self.modeler

    def _finish(self):
        if self._failed:
            try:
                self.keep("screen-at-failure", self.x.grab(0, 0, 1280, 1024))
            except Exception as error:      # the report matters more than this picture
                print("could not grab the screen: %s" % error, file=sys.stderr)
        if self.modeler is not None:
            self.output = self.modeler.stop()
        self._torn_down = True
        if self._failed or Config.keep_all:
            self.write_artifacts()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def mark_failed(self):
        self._failed = True
        if self._torn_down:
            self.write_artifacts()

    def write_artifacts(self):
        folder = os.path.join(Config.artifacts, self.id().split(".", 1)[-1])
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder, exist_ok=True)
        for n, (label, image) in enumerate(self._shots):
            name = re.sub(r"[^A-Za-z0-9.]+", "-", label).strip("-")
            image.save_png(os.path.join(folder, "%02d-%s.png" % (n, name)))
        out, err = self.output
        with open(os.path.join(folder, "modeler-output.txt"), "w") as f:
            f.write("--- stdout ---\n%s\n--- stderr ---\n%s\n" % (out, err))
        if os.path.isdir(self.tmp):
            shutil.copytree(self.tmp, os.path.join(folder, "files"), dirs_exist_ok=True)
        if self._failed:
            print("\nscreenshots of the failing test: %s" % folder, file=sys.stderr)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def wait_file(self, path):
        """The contents of a file the modeler saves. Saves appear complete
        (written under a temporary name, then renamed)."""
        poll(lambda: os.path.isfile(path), WAIT, what="the file " + path)
        with open(path, "rb") as f:
            return f.read()

    def files_in_tmp(self):
        return sorted(os.listdir(self.tmp))


class ArtifactResult(unittest.TextTestResult):
    """Tells a failing test to write its pictures."""

    def _mark(self, test):
        if isinstance(test, ModelerTestCase):
            test.mark_failed()

    def addFailure(self, test, err):
        self._mark(test)
        super().addFailure(test, err)

    def addError(self, test, err):
        self._mark(test)
        super().addError(test, err)

    def addSubTest(self, test, subtest, err):
        if err is not None:
            self._mark(test)
        super().addSubTest(test, subtest, err)


def main():
    parser = argparse.ArgumentParser(description="Runs end-to-end tests of the modeler on a private X server.")
    parser.add_argument("--modeler", required=True)
    parser.add_argument("--render")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--repo", default=os.getcwd())
    parser.add_argument("--keep-all", action="store_true", help="keep the pictures of passing tests too")
    parser.add_argument("modules", nargs="+", help="test modules, e.g. test_windows")
    args = parser.parse_args()

    Config.modeler = os.path.abspath(args.modeler)
    Config.render = os.path.abspath(args.render) if args.render else None
    Config.repo = os.path.abspath(args.repo)
    Config.artifacts = os.path.abspath(args.artifacts)
    Config.keep_all = args.keep_all
    shutil.rmtree(Config.artifacts, ignore_errors=True)

    server = XvfbServer()
    try:
        Config.display = server.start()
        print("private X server on display %s" % Config.display, file=sys.stderr)
        Config.x = XConnection(Config.display)
        Config.input = Input(Config.display)
        suite = unittest.defaultTestLoader.loadTestsFromNames(args.modules)
        result = unittest.TextTestRunner(resultclass=ArtifactResult, verbosity=2,
                                         stream=sys.stderr).run(suite)
        ok = result.wasSuccessful() and result.testsRun > 0
    finally:
        if Config.x is not None:
            Config.x.close()
        server.stop()
    return 0 if ok else 1
