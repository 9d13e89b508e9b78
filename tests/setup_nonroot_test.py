#!/usr/bin/env python3
"""build.sh's set-up steps run by a user who is not root: a throwaway user with
passwordless sudo runs `./build.sh setup` on a terminal. Installing a missing
package that asks a debconf question finishes without a prompt; a package apt
cannot find fails with apt's own message; the decimal-comma locale lands in
the build folder and the system's locale folder is left as it was.

    setup_nonroot_test.py SOURCE [--timeout SECONDS]

Needs root (to make the user) and Debian's archive; exits 77 (skipped) when
not root. The user, its sudoers entry and the packages the test installed
are removed at the end, also on failure."""
import argparse
import os
import pty
import pwd
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

USER = "modeler-setup-test"
SUDOERS = "/etc/sudoers.d/modeler-setup-test"
# Small, depends on little, and asks a high-priority debconf question on
# install: without DEBIAN_FRONTEND=noninteractive reaching apt it waits.
PROMPTING_PACKAGE = "macchanger"
LOCALE_FOLDERS = ["/usr/lib/locale"]


def run(*args, **kwargs):
    return subprocess.run(list(args), check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kwargs)


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    return result.returncode == 0 and "install ok installed" in result.stdout


def packages_apt_would_install(package):
    text = run("apt-get", "install", "-s", package).stdout
    return [line.split()[1] for line in text.splitlines() if line.startswith("Inst ")]


def listing(folders):
    """Every path under the folders with its size and modification time."""
    entries = []
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            for name in sorted(dirs + files):
                path = os.path.join(root, name)
                info = os.lstat(path)
                entries.append((path, info.st_size, info.st_mtime_ns))
    return sorted(entries)


def on_terminal(command, env, timeout):
    """Runs command on a new pseudo-terminal, giving it no input at all.
    Returns (status or None when it had to be stopped, everything it wrote)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(command[0], command, env)
    output = b""
    deadline = time.monotonic() + timeout
    status = None
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            os.killpg(pid, signal.SIGKILL)   # pty.fork made it a session leader
            os.waitpid(pid, 0)
            break
        ready, _, _ = select.select([fd], [], [], min(left, 1.0))
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:   # EIO: the terminal's last writer has gone
                chunk = b""
            if not chunk:
                _, raw = os.waitpid(pid, 0)
                status = os.waitstatus_to_exitcode(raw)
                break
            output += chunk
    os.close(fd)
    return status, output.decode("utf-8", "replace")


def build_sh_with_packages(source, folder, packages):
    """A copy of build.sh in `folder` whose package list is `packages`."""
    text = open(os.path.join(source, "build.sh")).read()
    start = text.index("PACKAGES=(")
    end = text.index("\n)\n", start) + 2
    os.makedirs(folder)
    path = os.path.join(folder, "build.sh")
    with open(path, "w") as out:
        out.write(text[:start] + "PACKAGES=(" + " ".join(packages) + ")" + text[end:])
    os.chmod(path, 0o755)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("--timeout", type=float, default=240,
                        help="seconds a set-up run may take before it counts as hanging")
    options = parser.parse_args()
    if os.geteuid() != 0:
        print("not root: cannot make a throwaway user; skipped")
        return 77
    if installed(PROMPTING_PACKAGE):
        print(f"{PROMPTING_PACKAGE} is installed already: nothing left to install; skipped")
        return 77
    if not shutil.which("sudo"):
        run("apt-get", "install", "-y", "-q", "sudo", env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

    work = tempfile.mkdtemp(prefix="modeler-setup-test-")
    os.chmod(work, 0o755)
    to_remove = packages_apt_would_install(PROMPTING_PACKAGE)
    made_user = False
    try:
        run("useradd", "--create-home", "--home-dir", os.path.join(work, "home"), "--shell", "/bin/bash", USER)
        made_user = True
        with open(SUDOERS, "w") as out:
            out.write(f"{USER} ALL=(ALL) NOPASSWD: ALL\n")
        os.chmod(SUDOERS, 0o440)
        user = pwd.getpwnam(USER)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "TERM": "xterm", "HOME": user.pw_dir,
               "LANG": "C.UTF-8"}

        def as_user(folder):
            for root, dirs, files in os.walk(folder):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, user.pw_uid, user.pw_gid)
            return on_terminal(["runuser", "-u", USER, "--", "bash", "-c", f"cd {folder} && ./build.sh setup"],
                               env, options.timeout)

        failures = []
        # A package that asks a question: installed, no prompt, locale only in build/.
        locales_before = listing(LOCALE_FOLDERS)
        repo = os.path.join(work, "repo")
        build_sh_with_packages(options.source, repo, [PROMPTING_PACKAGE])
        status, output = as_user(repo)
        if status is None:
            failures.append(f"./build.sh setup still ran after {options.timeout:.0f} s (waiting for an answer?); "
                            f"last output:\n{output[-1500:]}")
        elif status != 0:
            failures.append(f"./build.sh setup failed with status {status}:\n{output[-1500:]}")
        if not installed(PROMPTING_PACKAGE):
            failures.append(f"{PROMPTING_PACKAGE} was not installed")
        if "Unpacking " + PROMPTING_PACKAGE not in output:
            failures.append("apt's own output was not shown:\n" + output[-800:])
        if listing(LOCALE_FOLDERS) != locales_before:
            failures.append("the system's locale folder changed")
        generated = os.path.join(repo, "build", "locale", "de_DE.UTF-8", "LC_NUMERIC")
        if not os.path.isfile(generated):
            failures.append(f"no decimal-comma locale at {generated}")
        elif os.stat(generated).st_uid != user.pw_uid:
            failures.append("the generated locale is not the user's own")

        # A package apt cannot find: fails, showing apt's message.
        missing = os.path.join(work, "missing")
        build_sh_with_packages(options.source, missing, ["modeler-no-such-package"])
        status, output = as_user(missing)
        if status in (None, 0):
            failures.append(f"a package apt cannot find gave status {status}")
        if "Unable to locate package modeler-no-such-package" not in output:
            failures.append("apt's message for the missing package was not shown:\n" + output[-800:])

        for failure in failures:
            print("FAIL:", failure)
        if not failures:
            print(f"set-up as a user who is not root: {PROMPTING_PACKAGE} installed without a prompt, "
                  "apt's failure shown, the system's locale folder unchanged")
        return 1 if failures else 0
    finally:
        if made_user:
            subprocess.run(["userdel", "--remove", USER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(SUDOERS):
            os.remove(SUDOERS)
        # A run stopped while it waited for an answer leaves dpkg half done:
        # finish it without questions before removing what it installed.
        quiet = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        if subprocess.run(["dpkg", "--audit"], stdout=subprocess.PIPE, text=True).stdout.strip():
            subprocess.run(["dpkg", "--configure", "-a"], stdout=subprocess.DEVNULL, env=quiet)
        now_installed = [p for p in to_remove if installed(p)]
        if now_installed:
            subprocess.run(["apt-get", "purge", "-y", "-q"] + now_installed, stdout=subprocess.DEVNULL, env=quiet)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
