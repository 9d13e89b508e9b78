#!/usr/bin/env python3
"""The cluster scripts on this machine, checked against one local run.

  slurm     starts a one-node Slurm of its own (munged with its own key,
            slurmctld and slurmd with a configuration in a temporary folder
            on free ports), submits cluster/submit-flight.sh's job array and
            contact-sheet job, waits for them and compares the frames and the
            sheet byte for byte with one run of the whole range. Every daemon
            it started is stopped by its process id, also on failure.
  parallel  runs cluster/parallel-flight.sh on this host (HOSTS=":") and
            compares the same way.

Exit status 0 pass, 1 fail, 77 skipped (the programs are not installed).
"""
import argparse
import filecmp
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

FIRST, FRAMES, SIZE, SHARDS, EVERY = 180, 24, "96x84", 4, 3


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


def run(command, env=None, cwd=None, timeout=60):
    result = subprocess.run(command, env=env, cwd=cwd, timeout=timeout, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"{command[0]} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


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


def reference_run(render, source, folder):
    os.makedirs(folder)
    run([render, "--fly", str(FIRST), "--frames", str(FRAMES), "--size", SIZE, "--quality", "low",
         "-o", f"{folder}/fly%03d.png", "--contact-sheet", f"{folder}/sheet.png", "--every", str(EVERY)],
        cwd=source)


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


def script_settings(render, source, work):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(RENDER=render, WORKDIR=source, OUT=f"{work}/frames/fly%03d.png", FIRST=str(FIRST),
               FRAMES=str(FRAMES), SIZE=SIZE, QUALITY="low", SHARDS=str(SHARDS), SHEET=f"{work}/sheet.png",
               EVERY=str(EVERY), LOGS=f"{work}/logs")
    return env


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
    wait_for(f"{name}'s pid file", lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0, 15)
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
        key = fields["JobName"] + ":" + fields.get("ArrayTaskId", "-")
        states[key] = (fields["JobState"], fields.get("ExitCode"), fields.get("Reason"))
    return states


def all_settled(env):
    """Every job has ended, or waits on a dependency that failed (it never runs)."""
    for state, _, reason in job_states(env).values():
        if state in ("PENDING", "RUNNING", "CONFIGURING", "COMPLETING") and reason != "DependencyNeverSatisfied":
            return False
    return True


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
    env = script_settings(render, source, work)
    env["SLURM_CONF"] = conf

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
                                                  text=True).stdout, 30)
        reference_run(render, source, f"{work}/reference")

        print(run([f"{source}/cluster/submit-flight.sh"], env=env, cwd=source), end="")
        wait_for("the jobs to finish", lambda: all_settled(env), 45)
        states = job_states(env)
        expected = {f"flight-frames:{k}" for k in range(SHARDS)} | {"flight-sheet:-"}
        if set(states) != expected or any(s[:2] != ("COMPLETED", "0:0") for s in states.values()):
            raise Failure("jobs did not all complete:\n" + "\n".join(f"  {k}: {v}" for k, v in sorted(states.items())))
        compare(f"{work}/reference", f"{work}/frames", f"{work}/sheet.png")
        return 0
    except (Failure, subprocess.SubprocessError) as error:
        print(f"FAIL: {error}", file=sys.stderr)
        for log in ("slurmctld.log", "slurmd.log", "munge/log"):
            if os.path.exists(f"{work}/{log}"):
                with open(f"{work}/{log}") as f:
                    print(f"--- {log} (end)\n" + "".join(f.readlines()[-15:]), file=sys.stderr)
        for log in sorted(os.listdir(f"{work}/logs")) if os.path.isdir(f"{work}/logs") else []:
            with open(f"{work}/logs/{log}") as f:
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
        reference_run(render, source, f"{work}/reference")
        env = script_settings(render, source, work)
        env["HOSTS"] = ":"
        run([f"{source}/cluster/parallel-flight.sh"], env=env, cwd=work, timeout=50)
        compare(f"{work}/reference", f"{work}/frames", f"{work}/sheet.png")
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
