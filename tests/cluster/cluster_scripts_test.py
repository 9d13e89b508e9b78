#!/usr/bin/env python3
"""The cluster scripts on this machine, checked against one local run.

  slurm     starts a one-node Slurm of its own (munged with its own key,
            slurmctld and slurmd with a configuration in a temporary folder
            on free ports), submits cluster/submit-range.sh's job array and
            contact-sheet job for a flight range, a keyed range and a walk range, waits
            for them and compares the frames and the sheet byte for byte with
            one run of the whole range; then submits a range one of whose
            tasks fails and checks that the sheet job is cancelled rather
            than left pending. Every daemon it started is stopped by its
            process id, also on failure.
  parallel  runs cluster/parallel-range.sh on this host (HOSTS=":") for the
            same ranges and compares the same way.

The run folder (WORKDIR) is a temporary folder holding the texture and the
keys example; the output, sheet and log paths are given relative to it.

Exit status 0 pass, 1 fail, 77 skipped (the programs are not installed).
"""
import argparse
import filecmp
import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SIZE, SHARDS, EVERY = "96x84", 4, 3
# name: the renderer's range options (paths inside the run folder)
RANGES = {
    "flight": ["--fly", "160", "--frames", "24"],
    "keys": ["--keys", "keys/wave.keys"],
    "walk": ["--walk", "30", "--frames", "20"],
}
VIDEO_RANGE = ["--fly", "100", "--frames", "12"]


class Failure(Exception):
    pass


def wait_for(what, condition, seconds):
    """Polls `condition` until it is true; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        time.sleep(0.1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(command, env=None, cwd=None, timeout=240, with_errors=False):
    """The command's standard output (and error, `with_errors`); fails on a non-zero status."""
    result = subprocess.run(command, env=env, cwd=cwd, timeout=timeout, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"{command[0]} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout + (result.stderr if with_errors else "")


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def stop(name, pid):
    """SIGTERM, then SIGKILL if the daemon is still there after 10 s."""
    for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
        if not alive(pid):
            return
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + grace
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
    if alive(pid):
        print(f"could not stop {name} (pid {pid})", file=sys.stderr)


def read_pid(path):
    with open(path) as f:
        return int(f.read().split()[0])


def make_workdir(source, work):
    """The shared run folder: the ground texture and the keys example."""
    workdir = f"{work}/run"
    os.makedirs(f"{workdir}/Textures")
    shutil.copy(f"{source}/Textures/grass.bmp", f"{workdir}/Textures/")
    shutil.copytree(f"{source}/examples/keys", f"{workdir}/keys")
    return workdir


def reference_run(render, workdir, name, folder):
    os.makedirs(folder)
    run([render, *RANGES[name], "--size", SIZE, "--quality", "low", "-q",
         "-o", f"{folder}/f%03d.png", "--contact-sheet", f"{folder}/sheet.png", "--every", str(EVERY)],
        cwd=workdir)


def compare(reference, frames, sheet):
    names = sorted(n for n in os.listdir(reference) if n != "sheet.png" and not n.startswith("."))
    found = sorted(n for n in os.listdir(frames) if not n.startswith("."))
    if found != names:
        raise Failure(f"frames differ in names:\n  expected {names}\n  found    {found}")
    for name in names:
        if not filecmp.cmp(f"{reference}/{name}", f"{frames}/{name}", shallow=False):
            raise Failure(f"frame {name} differs from the local run")
    if not filecmp.cmp(f"{reference}/sheet.png", sheet, shallow=False):
        raise Failure("the contact sheet differs from the local run")
    print(f"{len(names)} frames and the contact sheet equal the local run byte for byte")


def script_settings(render, workdir, name):
    """The scripts' settings for range `name`; relative paths land in workdir/name/."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(RENDER=render, WORKDIR=workdir, RANGE=" ".join(RANGES.get(name, VIDEO_RANGE)), OUT=f"{name}/frames/f%03d.png",
               SIZE=SIZE, QUALITY="low", SHARDS=str(SHARDS), SHEET=f"{name}/sheet.png", EVERY=str(EVERY),
               LOGS=f"{name}/logs")
    return env


def rgb_frames(command):
    """The frames ffmpeg decodes with `command`'s input options, as RGB bytes."""
    result = subprocess.run(["ffmpeg", "-v", "error", *command, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                            capture_output=True, check=True, timeout=60)
    return result.stdout


def psnr(a, b):
    squared = sum((x - y) * (x - y) for x, y in zip(a, b)) / len(a)
    return float("inf") if squared == 0 else 10 * __import__("math").log10(255 * 255 / squared)


def expect_video_of_frames(render, workdir, name):
    """The farm's last step: the frames on disk encoded into one .mp4 by
    --from, whose decoded frames are each close to the frames drawn."""
    video = f"{workdir}/{name}/video.mp4"
    run([render, *VIDEO_RANGE, "-q", "--from", f"{name}/frames/f%03d.png", "-o", f"{name}/video.mp4"], cwd=workdir)
    decoded = rgb_frames(["-i", video])
    frames = sorted(glob.glob(f"{workdir}/{name}/frames/f*.png"))
    drawn = b"".join(rgb_frames(["-i", path]) for path in frames)
    if len(decoded) != len(drawn):
        raise Failure(f"the video holds {len(decoded)} bytes of frames, the {len(frames)} frames {len(drawn)}")
    size = len(drawn) // len(frames)
    worst = min(psnr(decoded[k * size:(k + 1) * size], drawn[k * size:(k + 1) * size]) for k in range(len(frames)))
    if worst <= 35:
        raise Failure(f"a decoded frame of the video is only {worst:.1f} dB from the frame drawn")
    print(f"the video of the {len(frames)} frames decodes within {worst:.1f} dB of them")


PICTURE_SIZE = "120x90"


def picture_settings(render, workdir, shards):
    """The scripts' settings for one ray traced picture in `shards` bands."""
    env = script_settings(render, workdir, "picture")
    env.update(RANGE="", RAYTRACE="1", SHARDS=str(shards), SIZE=PICTURE_SIZE, OUT=f"picture/p{shards}.png",
               EXTRA="--samples 2", LOGS=f"picture/logs{shards}")
    return env


def expect_joined_picture(render, workdir, shards):
    """The picture the scripts joined is the one-process picture, byte for byte."""
    reference = f"{workdir}/picture/reference.png"
    if not os.path.exists(reference):
        run([render, "--raytrace", "--samples", "2", "--size", PICTURE_SIZE, "--quality", "low", "-q",
             "-o", reference], cwd=workdir)
    if not filecmp.cmp(reference, f"{workdir}/picture/p{shards}.png", shallow=False):
        raise Failure(f"the picture joined from {shards} bands differs from one process's")
    print(f"the picture traced in {shards} shards and joined equals one process's byte for byte")


def expect_progress_in_logs(folder):
    """Each task's log shows the renderer's own lines (a shard this small
    finishes within a second, so its progress shows nothing; what --resume
    found is always said)."""
    logs = sorted(n for n in os.listdir(folder) if n.startswith("frames-"))
    if len(logs) != SHARDS:
        raise Failure(f"expected {SHARDS} task logs in {folder}, found {logs}")
    for log in logs:
        with open(f"{folder}/{log}") as f:
            text = f.read()
        if "modeler-render: --resume: " not in text:
            raise Failure(f"no lines of the renderer in {log}:\n{text}")


# --- Slurm ---------------------------------------------------------------------

SLURM_CONF = """\
ClusterName=rendertest
SlurmctldHost={host}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={work}/munge/socket
SlurmctldPort={ctld_port}
SlurmdPort={slurmd_port}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
SchedulerType=sched/backfill
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MailProg=/bin/true
StateSaveLocation={work}/state
SlurmdSpoolDir={work}/spool
SlurmctldPidFile={work}/slurmctld.pid
SlurmdPidFile={work}/slurmd.pid
SlurmctldLogFile={work}/slurmctld.log
SlurmdLogFile={work}/slurmd.log
NodeName={host} CPUs=2 State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""


def start_daemon(name, command, pid_file, started):
    run(command)   # each daemon forks into the background and writes its pid file
    wait_for(f"{name}'s pid file", lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0, 60)
    pid = read_pid(pid_file)
    started.append((name, pid))
    if not alive(pid):
        raise Failure(f"{name} exited at once")


def job_states(env):
    """{"name:array task": (state, exit code, reason)} of every job Slurm knows."""
    text = run(["scontrol", "show", "job", "-o"], env=env)
    states = {}
    for line in text.splitlines():
        fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
        if int(fields["JobId"]) < int(env.get("MIN_JOB_ID", "0")):
            continue
        key = fields["JobName"] + ":" + fields.get("ArrayTaskId", "-")
        states[key] = (fields["JobState"], fields.get("ExitCode"), fields.get("Reason"))
    return states


def all_settled(env):
    """Every job has ended (one left pending on a failed dependency has not)."""
    for state, _, _ in job_states(env).values():
        if state in ("PENDING", "RUNNING", "CONFIGURING", "COMPLETING"):
            return False
    return True


def forget_jobs(env):
    """Ended jobs stay listed for MinJobAge; the next range's are told apart by
    listing only jobs newer than the last seen id."""
    text = run(["scontrol", "show", "job", "-o"], env=env)
    ids = [int(f.split("=", 1)[1]) for line in text.splitlines() for f in line.split() if f.startswith("JobId=")]
    env["MIN_JOB_ID"] = str(max(ids) + 1 if ids else 0)


def slurm(render, source, work):
    for program in ("munged", "mungekey", "slurmctld", "slurmd", "sbatch"):
        if shutil.which(program, path=os.environ["PATH"] + ":/usr/sbin") is None:
            print(f"{program} is not installed", file=sys.stderr)
            return 77
    if os.geteuid() != 0:
        print("the one-node cluster runs its daemons as root", file=sys.stderr)
        return 77
    host = socket.gethostname().split(".")[0]
    for folder in ("munge", "state", "spool"):
        os.makedirs(f"{work}/{folder}", mode=0o700)
    conf = f"{work}/slurm.conf"
    with open(conf, "w") as f:
        f.write(SLURM_CONF.format(host=host, work=work, ctld_port=free_port(), slurmd_port=free_port()))
    env = dict(os.environ, SLURM_CONF=conf)   # for sinfo and scontrol

    started = []   # (name, pid) of every daemon up, stopped in reverse order
    try:
        run(["mungekey", "--create", "--keyfile", f"{work}/munge/key"])
        start_daemon("munged", ["munged", "--force", f"--socket={work}/munge/socket",
                                f"--key-file={work}/munge/key", f"--pid-file={work}/munge/pid",
                                f"--log-file={work}/munge/log", f"--seed-file={work}/munge/seed"],
                     f"{work}/munge/pid", started)
        credential = run(["munge", "-S", f"{work}/munge/socket", "-n"])
        subprocess.run(["unmunge", "-S", f"{work}/munge/socket"], input=credential, text=True,
                       capture_output=True, check=True)
        start_daemon("slurmctld", ["slurmctld", "-f", conf], f"{work}/slurmctld.pid", started)
        start_daemon("slurmd", ["slurmd", "-f", conf], f"{work}/slurmd.pid", started)
        wait_for("the node to be idle",
                 lambda: "idle" in subprocess.run(["sinfo", "-h", "-o", "%T"], env=env, capture_output=True,
                                                  text=True).stdout, 120)
        workdir = make_workdir(source, work)
        for name in RANGES:
            reference_run(render, workdir, name, f"{work}/reference-{name}")
            settings = script_settings(render, workdir, name)
            settings["SLURM_CONF"] = conf
            print(run([f"{source}/cluster/submit-range.sh"], env=settings, cwd=work), end="")
            wait_for("the jobs to finish", lambda: all_settled(env), 240)
            states = job_states(env)
            expected = {f"range-frames:{k}" for k in range(SHARDS)} | {"range-sheet:-"}
            if set(states) != expected or any(s[:2] != ("COMPLETED", "0:0") for s in states.values()):
                raise Failure("jobs did not all complete:\n"
                              + "\n".join(f"  {k}: {v}" for k, v in sorted(states.items())))
            compare(f"{work}/reference-{name}", f"{workdir}/{name}/frames", f"{workdir}/{name}/sheet.png")
            expect_progress_in_logs(f"{workdir}/{name}/logs")
            forget_jobs(env)

        # Frames of two shards at the modeler's size, then the farm's last step.
        settings = script_settings(render, workdir, "video")
        settings.update(SLURM_CONF=conf, SIZE="340x296", SHARDS="2", SHEET="")
        print(run([f"{source}/cluster/submit-range.sh"], env=settings, cwd=work), end="")
        wait_for("the video's frames", lambda: all_settled(env), 240)
        expect_video_of_frames(render, workdir, "video")
        forget_jobs(env)

        # One ray traced picture in 3 and in 5 bands, joined by a job after the array.
        os.makedirs(f"{workdir}/picture", exist_ok=True)
        for shards in (3, 5):
            settings = picture_settings(render, workdir, shards)
            settings["SLURM_CONF"] = conf
            print(run([f"{source}/cluster/submit-range.sh"], env=settings, cwd=work), end="")
            wait_for("the picture's jobs", lambda: all_settled(env), 240)
            states = job_states(env)
            expected = {f"range-frames:{k}" for k in range(shards)} | {"picture-join:-"}
            if set(states) != expected or any(s[:2] != ("COMPLETED", "0:0") for s in states.values()):
                raise Failure("the picture's jobs did not all complete:\n"
                              + "\n".join(f"  {k}: {v}" for k, v in sorted(states.items())))
            expect_joined_picture(render, workdir, shards)
            forget_jobs(env)

        # A task that fails cancels the sheet job. Every setting passes the
        # check; the renderer the tasks run fails the first shard's drawing.
        failing = f"{work}/failing-render"
        with open(failing, "w") as f:
            f.write(f'#!/bin/sh\ncase " $* " in *" --check "*) ;; *" --shard 0/"*) exit 1 ;; esac\nexec {render} "$@"\n')
        os.chmod(failing, 0o755)
        settings = script_settings(failing, workdir, "flight")
        settings.update(SLURM_CONF=conf, OUT="failing/f%03d.png", SHEET="failing/sheet.png", LOGS="failing/logs")
        print(run([f"{source}/cluster/submit-range.sh"], env=settings, cwd=work), end="")
        wait_for("the failed task and the sheet job to end", lambda: all_settled(env), 240)
        states = job_states(env)
        if states.get("range-frames:0", ("",))[0] != "FAILED" or states.get("range-sheet:-", ("",))[0] != "CANCELLED":
            raise Failure("a failed task should cancel the sheet job:\n"
                          + "\n".join(f"  {k}: {v}" for k, v in sorted(states.items())))
        print("a failed task cancelled the contact-sheet job")
        return 0
    except (Failure, subprocess.SubprocessError) as error:
        print(f"FAIL: {error}", file=sys.stderr)
        for log in ("slurmctld.log", "slurmd.log", "munge/log"):
            if os.path.exists(f"{work}/{log}"):
                with open(f"{work}/{log}") as f:
                    print(f"--- {log} (end)\n" + "".join(f.readlines()[-15:]), file=sys.stderr)
        for log in sorted(glob.glob(f"{work}/run/*/logs/*.log")):
            with open(log) as f:
                print(f"--- {log}\n{f.read()}", file=sys.stderr)
        return 1
    finally:
        for name, pid in reversed(started):
            stop(name, pid)


# --- GNU parallel ---------------------------------------------------------------

def parallel(render, source, work):
    if shutil.which("parallel") is None:
        print("GNU parallel is not installed", file=sys.stderr)
        return 77
    try:
        workdir = make_workdir(source, work)
        for name in RANGES:
            reference_run(render, workdir, name, f"{work}/reference-{name}")
            env = script_settings(render, workdir, name)
            env["HOSTS"] = ":"
            log = run([f"{source}/cluster/parallel-range.sh"], env=env, cwd=work, with_errors=True)
            compare(f"{work}/reference-{name}", f"{workdir}/{name}/frames", f"{workdir}/{name}/sheet.png")
            if "modeler-render: --resume: " not in log:
                raise Failure(f"no lines of the renderer in the parallel run's log:\n{log}")
        os.makedirs(f"{workdir}/picture", exist_ok=True)
        for shards in (3, 5):
            env = picture_settings(render, workdir, shards)
            env["HOSTS"] = ":"
            run([f"{source}/cluster/parallel-range.sh"], env=env, cwd=work, with_errors=True)
            expect_joined_picture(render, workdir, shards)
        return 0
    except (Failure, subprocess.SubprocessError) as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("slurm", "parallel"))
    parser.add_argument("--render", required=True, help="the built modeler-render")
    parser.add_argument("--source", required=True, help="the repository top (Textures/, cluster/)")
    args = parser.parse_args()
    # A test runner's timeout sends SIGTERM: leave through the finally blocks
    # that stop the daemons and remove the folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    os.environ["PATH"] += ":/usr/sbin:/sbin"
    render = os.path.abspath(args.render)
    work = tempfile.mkdtemp(prefix=f"cluster-{args.mode}-")
    try:
        status = (slurm if args.mode == "slurm" else parallel)(render, os.path.abspath(args.source), work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
