#!/usr/bin/env python3
"""How far the program is from the best it could be, in one run.

Builds the benchmarks (-DMODELER_BUILD_BENCH=ON) in a build folder of their
own, runs every one with repetitions and prints one Markdown table of ratios,
each against a floor or a peer measured side by side in the same run:

  frame     draw_bench: the creature frame (immediate mode, a fresh quadric
            per primitive) against the same geometry replayed from vertex
            arrays, per quality, at 340 x 296 and 1280 x 1024; the second
            figure is the 25 ms animation period over the frame.
  BMP       bmp_bench: readBmp against stbi_load on the same 4096 x 4096
            image; writeBmp, whose save syncs file and folder to the disk,
            against stbi_write_bmp followed by the same syncs, the two taking
            turns; the same again with bench/no_sync.c preloaded (neither
            side syncs); and both against memcpy of the same bytes.
  start-up  startup_bench, under a private Xvfb: the modeler from exec to its
            first frame on the X server, and its peak resident memory up to
            then, against startup_floor (one empty Fl_Gl_Window). The time is
            stamped by bench/first_frame_probe.c, preloaded into both programs
            (it wraps glXSwapBuffers, waits for the server with XSync, notes
            CLOCK_MONOTONIC and ends the process); the memory is the child's
            ru_maxrss. Both run alternately, several times; medians.
  export    export_bench: modeler-render's 189-frame flight (one process,
            BMP, PNG and .glb files) per frame against the flight's draws
            alone, run in alternating rounds.
  cluster   cluster_bench: the same flight to PNG with its durable saves
            against the run with every fsync a no-op (bench/no_sync.c
            preloaded), and against the draws alone; the flight split by
            --shard over two processes against one process with --jobs 2.
  raytrace  raytrace_bench: modeler-raytrace against POV-Ray 3.7 on the
            exported creature at 1280 x 1024, one sample per pixel, 1 and 2
            threads, whole processes run alternately (ratio = POV-Ray's time
            over ours); the same on three example scenes with mirrors and glass
            (640 x 480, 2 x 2 samples, depth 5, 2 threads, POV-Ray rendering
            the converter's shaded scene); the hierarchy against Embree 3
            (bvh_bench, where libembree-dev is installed) on the primary rays of
            the creature tessellated at high quality, one thread; 100 creatures (5,100 shapes) against one filling the
            view, per pixel that shows a shape (one thread, CPU time); the
            tool with two threads against one, as a speed-up, over the
            machine's limit for two independent workers: two one-thread
            processes on the same scene at once (all three take turns).
  video     export_bench: modeler-render's 189-frame flight as one .mp4
            (H.264) against the same flight as PNG frames, whole tool runs
            in alternating rounds; CPU time of the tool beside wall time.
  mesh      modeler-render's flight as .glb and .obj at each quality: bytes
            per frame (mean over its first 20 frames; the .obj with its .mtl
            and PNG). Every frame has the same primitives, so sizes hardly vary.
            The export part also times the whole flight written as one
            animated .glb against the same flight as PNG frames.
  animated  the whole flight as one animated .glb against its 189 per-frame
            .glb files, and one medium-quality pose's .glb against the 1.86 MB
            it took when every piece carried its own mesh (bytes).

Absolute times on a shared machine are noise; the ratios are the result. CPU
time ratios are shown beside wall-time ones because other load stretches wall
time and pulls wall ratios towards 1.

Usage: bench/report.py [--build DIR] [--repetitions N] [--export-rounds N]
                       [--no-build] [--only PART] [--priority]
--priority runs each benchmark in a session of its own whose scheduling group
gets nice -20 (root only), so other sessions' load disturbs it less.
"""
import argparse
import datetime
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLIGHT_FRAMES = 189
MESH_FRAMES = 20   # frames written per quality and format for the file sizes
POSE_GLB_BEFORE_MB = 1.86   # a medium-quality pose's .glb when every piece carried its own mesh
FLIGHT_GLB_BEFORE_BYTES = 875156   # the animated flight before duplicate vertices and reproducible keys went
TIMER_PERIOD_MS = 25.0

# Where the time or memory goes when a goal is missed, as found by profiling
# (perf record, valgrind massif, /proc/PID/smaps at the first frame). Printed
# only beside a missed goal.
FINDINGS = {
    "startup": "profile: fontconfig and Xft set-up for the controls window's text (the "
               "floor draws none), then the first frame: llvmpipe builds the lit and "
               "the textured pipelines and bins about 57,000 vertices, much of it page "
               "faults on fresh memory; our own code is under 1% of the samples",
    "memory": "smaps and massif at the first frame: +11 MiB of libLLVM code paged in to "
              "build the lit and textured shaders, +10 MiB of llvmpipe's binned "
              "triangles, +3 MiB of driver code, about 2 MiB of texture and fonts; the "
              "empty floor builds and bins nothing",
    "frame": "profile: the driver's immediate-mode path (a vertex copy and a flush per "
             "glBegin/glEnd strip) and GLU tessellating each fresh quadric (sine and "
             "cosine per vertex); the vertex-array floor pays neither",
    "cluster": "the syncs: each frame waits for its file and its folder to reach the "
               "disk; the draws, encoding and writes are the same as without them",
    "raytrace-threads": "the tiles alone reach the limit in one process (the next row); the whole "
                        "tool adds what two threads cannot share: 3 to 4 ms of start, scene reading and "
                        "the save's syncs (a 1x1 picture), the PNG's encoding, about 11 ms of CPU done "
                        "by the tracing threads between tiles, and time its threads spend off their "
                        "CPUs while no other task of the machine runs (perf sched): 2 to 10 ms a run, "
                        "swinging with the host. The best runs reach the limit",
    "bmp": "perf and strace: most of writeBmp's time is the kernel putting 48 MB into the page "
           "cache and, without the syncs, the rename over the old file, where the file system "
           "writes the new file's data out and frees the old one's (stb pays the same at its "
           "open and close)",
    "raytrace-scaling": "deeper hierarchy and more shadow rays blocked late; not profiled further",
    "raytrace-povray": "not analysed",
    "raytrace-examples": "not analysed",
    "raytrace-bvh": "not analysed",
    "animated": "not analysed",
    "animated-size": "not analysed",
    "samples": "not analysed",
    "large-picture": "not analysed",
    "export": "profile: tool start-up (EGL and llvmpipe set-up, a priming frame), the "
              "full-frame read-back and writing each file",
}


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(command, **kwargs):
    log("  $ " + " ".join(command))
    return subprocess.run(command, **kwargs)


def build(build_dir):
    jobs = str(os.cpu_count() or 2)
    run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DMODELER_BUILD_BENCH=ON", "-DMODELER_BUILD_TESTS=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build_dir, "-j", jobs, "--target",
         "draw_bench", "bmp_bench", "no_sync", "export_bench", "startup_bench", "cluster_bench", "raytrace_bench"],
        check=True, stdout=subprocess.DEVNULL)
    # Only where Embree 3 is installed (libembree-dev); its row is left out otherwise.
    run(["cmake", "--build", build_dir, "-j", jobs, "--target", "bvh_bench"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)


class Bench:
    """Runs one benchmark program and returns its JSON entries."""

    def __init__(self, build_dir, priority):
        self.build_dir = build_dir
        self.priority = priority
        self.out_dir = os.path.join(build_dir, "report")
        os.makedirs(self.out_dir, exist_ok=True)
        self.count = 0

    def __call__(self, program, args, wrapper=()):
        self.count += 1
        out = os.path.join(self.out_dir, "%02d-%s.json" % (self.count, program))
        command = list(wrapper) + [os.path.join(self.build_dir, "bench", program),
                                   "--benchmark_out=" + out, "--benchmark_out_format=json"] + args
        if self.priority:
            command = ["setsid", "sh", "-c",
                       'echo -20 > /proc/self/autogroup 2>/dev/null; exec "$@"', "sh"] + command
        with open(os.path.join(self.out_dir, "%02d-%s.log" % (self.count, program)), "w") as console:
            result = run(command, cwd=ROOT, stdout=console, stderr=subprocess.STDOUT)
        if not os.path.exists(out):
            raise RuntimeError("%s wrote no results (exit %d); see %s" % (
                program, result.returncode, console.name))
        with open(out) as f:
            entries = json.load(f)["benchmarks"]
        for e in entries:
            if e.get("error_occurred"):
                raise RuntimeError("%s: %s" % (e["name"], e.get("error_message", "failed")))
        return entries


class Medians:
    """Median of each figure over the repetitions of each benchmark."""

    def __init__(self, entries):
        self.runs = {}
        for e in entries:
            if e.get("run_type") == "iteration":
                self.runs.setdefault(e["run_name"], []).append(e)

    def names(self):
        return list(self.runs)

    def __call__(self, run_name, field):
        if run_name not in self.runs:
            raise RuntimeError("no results for " + run_name)
        return statistics.median(e[field] for e in self.runs[run_name])


def iterations(entries, prefix):
    runs = [e for e in entries if e.get("run_type") == "iteration" and e["run_name"].startswith(prefix)]
    if not runs:
        raise RuntimeError("no results for " + prefix)
    return runs


class Table:
    def __init__(self):
        self.rows = []
        self.missed = 0

    def add(self, measure, ours, floor, ratio, goal=None, note=""):
        """goal: (text, test(ratio), finding key) or None for a figure without a goal."""
        result = "-"
        if goal is not None:
            met = goal[1](ratio)
            result = "met" if met else "**missed**"
            if not met:
                self.missed += 1
                note = (note + "; " if note else "") + "where it goes: " + FINDINGS.get(
                    goal[2], "not analysed")
        self.rows.append([measure, ours, floor, "%.2f" % ratio, goal[0] if goal else "-", result, note])

    def failed(self, measure, error):
        self.rows.append([measure, "-", "-", "-", "-", "not measured", error])

    def markdown(self):
        head = ["measure", "ours", "floor / peer", "ratio", "goal", "result", "second figure / note"]
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in self.rows]
        return "\n".join(lines)


def at_most(limit, key):
    return ("ratio <= %g" % limit, lambda r: r <= limit, key)


def at_least(limit, key):
    return ("ratio >= %g" % limit, lambda r: r >= limit, key)


def repeat(repetitions):
    return ["--benchmark_repetitions=%d" % repetitions, "--benchmark_display_aggregates_only=true"]


def frame_rows(table, bench, repetitions):
    m = Medians(bench("draw_bench", repeat(repetitions)))
    for size in ("340x296", "1280x1024"):
        for quality in ("HIGH", "MEDIUM", "LOW", "POOR"):
            name = "CreatureFrame/%s/%s/manual_time" % (size, quality)
            note = "25 ms period / draw = %.2f; CPU ratio %.2f" % (
                m(name, "timer_over_frame"), m(name, "cpu_ratio"))
            table.add("frame %s %s: draw vs vertex arrays" % (size, quality.lower()),
                      "%.2f ms" % m(name, "immediate_ms"), "%.2f ms" % m(name, "floor_ms"),
                      m(name, "ratio"), at_most(1.2, "frame"), note)


def bmp_rows(table, bench, repetitions, build_dir):
    m = Medians(bench("bmp_bench", repeat(repetitions)))
    ms = {name.split("/")[0]: m(name, "real_time") for name in m.names()}   # unit: ms
    table.add("BMP 4096x4096 readBmp vs stbi_load (stb time / ours)", "%.1f ms" % ms["BM_ReadBmp"],
              "%.1f ms" % ms["BM_StbLoad"], ms["BM_StbLoad"] / ms["BM_ReadBmp"], at_least(1.5, "bmp"))
    no_sync = ("env", "LD_PRELOAD=" + os.path.join(build_dir, "bench", "no_sync.so"))
    unsynced = Medians(bench("bmp_bench", repeat(repetitions) + ["--benchmark_filter=^BM_WriteBmpVsStb"], no_sync))
    for medians, what in ((m, "both synced to disk (file and folder)"), (unsynced, "neither synced")):
        name = [n for n in medians.names() if n.startswith("BM_WriteBmpVsStb")][0]
        table.add("BMP 4096x4096 writeBmp vs stbi_write_bmp, %s (stb time / ours)" % what,
                  "%.1f ms" % medians(name, "ours_ms"), "%.1f ms" % medians(name, "stb_ms"),
                  medians(name, "ratio"), at_least(1.5, "bmp"),
                  "CPU %.1f ms vs %.1f ms, CPU ratio %.2f" % (
                      medians(name, "ours_cpu_ms"), medians(name, "stb_cpu_ms"), medians(name, "cpu_ratio")))
    for ours, floor, what in (("BM_ReadBmp", "BM_MemcpyFresh", "readBmp vs memcpy into a fresh buffer"),
                              ("BM_WriteBmp", "BM_MemcpyReused", "writeBmp (synced) vs memcpy of the same bytes")):
        table.add("BMP %s (ours / floor)" % what, "%.1f ms" % ms[ours], "%.1f ms" % ms[floor],
                  ms[ours] / ms[floor])


def startup_rows(table, bench, repetitions):
    wrapper = ()
    if shutil.which("xvfb-run"):
        wrapper = ("xvfb-run", "-a", "-s", "-screen 0 1280x1024x24")
    elif not os.environ.get("DISPLAY"):
        raise RuntimeError("neither xvfb-run nor an X display")
    m = Medians(bench("startup_bench", repeat(repetitions), wrapper))
    if not m.names():
        raise RuntimeError("startup_bench reported nothing")
    name = m.names()[0]
    e = {field: m(name, field) for field in ("modeler_ms", "floor_ms", "ratio", "modeler_cpu_ms",
                                             "floor_cpu_ms", "cpu_ratio", "modeler_peak_mib",
                                             "floor_peak_mib", "memory_ratio")}
    table.add("start-up: exec to first frame under Xvfb", "%.0f ms" % e["modeler_ms"],
              "%.0f ms" % e["floor_ms"], e["ratio"], at_most(1.3, "startup"),
              "CPU %.0f ms vs %.0f ms, CPU ratio %.2f" % (e["modeler_cpu_ms"], e["floor_cpu_ms"],
                                                           e["cpu_ratio"]))
    table.add("start-up: peak resident memory", "%.1f MiB" % e["modeler_peak_mib"],
              "%.1f MiB" % e["floor_peak_mib"], e["memory_ratio"], at_most(1.3, "memory"))


def export_rows(table, bench, rounds):
    draw_filter = "--benchmark_filter=^BM_FlightDrawOnly"
    tool_filter = "--benchmark_filter=^BM_ToolFlight/(Bmp|Png|Glb|Animated)/Jobs:1/"
    draws, tools = [], []
    for r in range(rounds):
        for which in ((draw_filter, tool_filter) if r % 2 == 0 else (tool_filter, draw_filter)):
            entries = bench("export_bench", [which])
            (draws if which == draw_filter else tools).extend(entries)
    draw_runs = iterations(draws, "BM_FlightDrawOnly")
    draw_ms = statistics.median(e["real_time"] for e in draw_runs) / FLIGHT_FRAMES
    draw_cpu_ms = statistics.median(e["cpu_time"] for e in draw_runs) / FLIGHT_FRAMES
    per_frame = {}
    for kind in ("Bmp", "Png", "Glb", "Animated"):
        runs = iterations(tools, "BM_ToolFlight/%s/Jobs:1/" % kind)
        per_frame[kind] = (statistics.median(e["real_time"] for e in runs) / FLIGHT_FRAMES,
                           statistics.median(e["tool_cpu_s"] for e in runs) * 1e3 / FLIGHT_FRAMES,
                           statistics.median(e["tool_sys_s"] for e in runs) * 1e3 / FLIGHT_FRAMES, len(runs))
    for kind in ("Bmp", "Png", "Glb"):
        tool_ms, tool_cpu_ms, tool_sys_ms, n = per_frame[kind]
        table.add("export: modeler-render 189-frame flight to %s, per frame, vs the draw alone"
                  % kind.upper(), "%.1f ms" % tool_ms, "%.1f ms" % draw_ms, tool_ms / draw_ms,
                  at_most(1.5, "export"),
                  "CPU %.1f ms (system %.1f ms) vs %.1f ms, CPU ratio %.2f (%d runs each)" % (
                      tool_cpu_ms, tool_sys_ms, draw_cpu_ms, tool_cpu_ms / draw_cpu_ms, n))
    animated_ms, animated_cpu_ms, animated_sys_ms, n = per_frame["Animated"]
    png_ms, png_cpu_ms, png_sys_ms, _ = per_frame["Png"]
    table.add("animated: the 189-frame flight as one animated .glb vs the same flight as PNG frames",
              "%.0f ms" % (animated_ms * FLIGHT_FRAMES), "%.0f ms" % (png_ms * FLIGHT_FRAMES),
              animated_ms / png_ms, at_most(1.3, "animated"),
              "CPU %.0f ms (system %.0f ms) vs %.0f ms (system %.0f ms), CPU ratio %.2f (%d runs each)" % (
                  animated_cpu_ms * FLIGHT_FRAMES, animated_sys_ms * FLIGHT_FRAMES, png_cpu_ms * FLIGHT_FRAMES,
                  png_sys_ms * FLIGHT_FRAMES, animated_cpu_ms / png_cpu_ms, n))


def cluster_rows(table, bench, rounds):
    draw_filter = "--benchmark_filter=^BM_FlightDrawOnly"
    cluster_filter = "--benchmark_filter=^BM_Flight(Saves|TwoWays)/"
    draws, tools = [], []
    for r in range(rounds):
        for which in ((draw_filter, cluster_filter) if r % 2 == 0 else (cluster_filter, draw_filter)):
            if which == draw_filter:
                draws.extend(bench("export_bench", [which]))
            else:
                tools.extend(bench("cluster_bench", [which]))
    draw_runs = iterations(draws, "BM_FlightDrawOnly")
    draw_ms = statistics.median(e["real_time"] for e in draw_runs) / FLIGHT_FRAMES
    draw_cpu_ms = statistics.median(e["cpu_time"] for e in draw_runs) / FLIGHT_FRAMES

    def per_frame(prefix):
        runs = iterations(tools, prefix)
        return (statistics.median(e["real_time"] for e in runs) / FLIGHT_FRAMES,
                statistics.median(e["tool_cpu_s"] for e in runs) * 1e3 / FLIGHT_FRAMES, len(runs))

    durable, durable_cpu, n = per_frame("BM_FlightSaves/NoSync:0/")
    unsynced, unsynced_cpu, _ = per_frame("BM_FlightSaves/NoSync:1/")
    table.add("durable saves: flight to PNG, per frame, with vs without the syncs",
              "%.1f ms" % durable, "%.1f ms" % unsynced, durable / unsynced,
              note="syncs cost %.1f ms per frame; CPU %.1f ms vs %.1f ms (%d runs each)" % (
                  durable - unsynced, durable_cpu, unsynced_cpu, n))
    table.add("durable saves: flight to PNG, per frame, vs the draw alone",
              "%.1f ms" % durable, "%.1f ms" % draw_ms, durable / draw_ms, at_most(1.5, "cluster"),
              "CPU %.1f ms vs %.1f ms, CPU ratio %.2f" % (durable_cpu, draw_cpu_ms, durable_cpu / draw_cpu_ms))
    jobs, jobs_cpu, n = per_frame("BM_FlightTwoWays/Shards:0/")
    shards, shards_cpu, _ = per_frame("BM_FlightTwoWays/Shards:1/")
    table.add("flight to PNG, per frame: --shard 0/2 and 1/2 together vs one --jobs 2",
              "%.1f ms" % shards, "%.1f ms" % jobs, shards / jobs,
              note="CPU %.1f ms vs %.1f ms (%d runs each)" % (shards_cpu, jobs_cpu, n))


def video_rows(table, bench, rounds):
    png_filter = "--benchmark_filter=^BM_ToolFlight/Png/Jobs:1/"
    mp4_filter = "--benchmark_filter=^BM_ToolFlight/Mp4/Jobs:1/"
    pngs, mp4s = [], []
    for r in range(rounds):
        for which in ((png_filter, mp4_filter) if r % 2 == 0 else (mp4_filter, png_filter)):
            (pngs if which == png_filter else mp4s).extend(bench("export_bench", [which]))

    def per_frame(entries, prefix):
        runs = iterations(entries, prefix)
        return (statistics.median(e["real_time"] for e in runs) / FLIGHT_FRAMES,
                statistics.median(e["tool_cpu_s"] for e in runs) * 1e3 / FLIGHT_FRAMES, len(runs))

    mp4, mp4_cpu, n = per_frame(mp4s, "BM_ToolFlight/Mp4/Jobs:1/")
    png, png_cpu, _ = per_frame(pngs, "BM_ToolFlight/Png/Jobs:1/")
    table.add("video: modeler-render 189-frame flight as one .mp4 vs as PNG frames, per frame",
              "%.1f ms" % mp4, "%.1f ms" % png, mp4 / png, at_most(1.3, "video"),
              "CPU %.1f ms vs %.1f ms, CPU ratio %.2f (%d runs each)" % (mp4_cpu, png_cpu, mp4_cpu / png_cpu, n))


def raytrace_rows(table, bench, repetitions):
    m = Medians(bench("raytrace_bench", repeat(repetitions)))
    for threads in (1, 2):
        name = "TracerVsPovray/%d/iterations:3/manual_time" % threads
        table.add("ray trace: creature 1280x1024, %d thread%s, POV-Ray 3.7 time / ours"
                  % (threads, "s" if threads > 1 else ""),
                  "%.0f ms" % m(name, "ours_ms"), "%.0f ms" % m(name, "povray_ms"), m(name, "ratio"),
                  at_least(2.0, "raytrace-povray"), "CPU ratio %.2f" % m(name, "cpu_ratio"))
    for index, scene in enumerate(("creature-stage", "refracting-cylinder", "transparent-spheres")):
        name = "ExamplesVsPovray/%d/iterations:3/manual_time" % index
        table.add("ray trace: %s 640x480, 2x2 samples, depth 5, 2 threads, POV-Ray 3.7 time / ours" % scene,
                  "%.0f ms" % m(name, "ours_ms"), "%.0f ms" % m(name, "povray_ms"), m(name, "ratio"),
                  at_least(4.0, "raytrace-examples"), "CPU ratio %.2f" % m(name, "cpu_ratio"))
    name = "Scaling/iterations:3/manual_time"
    table.add("ray trace: 100 creatures (5,100 shapes) vs one, time per pixel showing a shape",
              "%.0f ms" % m(name, "hundred_ms"), "%.0f ms" % m(name, "one_ms"), m(name, "ratio"),
              at_most(2.0, "raytrace-scaling"),
              "coverage %.0f%% vs %.0f%%; whole pictures %.2f" % (
                  100 * m(name, "hundred_coverage"), 100 * m(name, "one_coverage"), m(name, "whole_ratio")))
    name = [n for n in m.names() if n.startswith("Threads/")][0]
    table.add("ray trace: creature 1280x1024, 2 threads vs 1 (speed-up) over two 1-thread processes at "
              "once vs 1 (the machine's limit)",
              "%.2f" % m(name, "speed_up"), "%.2f" % m(name, "limit"), m(name, "ratio"),
              at_least(0.95, "raytrace-threads"),
              "1 thread %.0f ms, 2 threads %.0f ms, two processes %.0f ms; CPU %.0f, %.0f, %.0f ms" % (
                  m(name, "one_thread_ms"), m(name, "two_threads_ms"), m(name, "two_processes_ms"),
                  m(name, "one_thread_cpu_ms"), m(name, "two_threads_cpu_ms"), m(name, "two_processes_cpu_ms")))
    if os.path.exists(os.path.join(bench.build_dir, "bench", "bvh_bench")):
        b = Medians(bench("bvh_bench", repeat(repetitions)))
        name = "BvhVsEmbree/iterations:3/manual_time"
        table.add("ray trace: hierarchy vs Embree 3, primary rays 512x512 on the creature at high quality "
                  "(%.0f triangles), 1 thread, ours / Embree" % b(name, "triangles"),
                  "%.1f ms" % b(name, "ours_ms"), "%.1f ms" % b(name, "embree_ms"), b(name, "ratio"),
                  at_most(2.5, "raytrace-bvh"), "%.0f%% of the rays hit; hit or miss agree on %.2f%%" % (
                      100 * b(name, "hit_share"), 100 * b(name, "agreement")))
    name = [n for n in m.names() if n.startswith("TraceLoopThreads/")][0]
    table.add("ray trace: the tiles alone in one process (no start-up, reading or encoding), 2 threads vs 1 "
              "(speed-up)",
              "%.0f ms" % m(name, "two_threads_ms"), "%.0f ms" % m(name, "one_thread_ms"),
              m(name, "one_thread_ms") / m(name, "two_threads_ms"), None,
              "one thread's time / two threads'; CPU %.0f ms vs %.0f ms; figures only" % (
                  m(name, "two_threads_cpu_ms"), m(name, "one_thread_cpu_ms")))


def mesh_rows(table, build_dir):
    render = os.path.join(build_dir, "render", "modeler-render")
    for quality in ("high", "medium", "low", "poor"):
        sizes = {}
        for extension in ("glb", "obj"):
            with tempfile.TemporaryDirectory(prefix="mesh-size-") as folder:
                result = run([render, "--fly", "0", "--frames", str(MESH_FRAMES), "--quality", quality,
                              "-o", os.path.join(folder, "f%03d." + extension)], cwd=ROOT,
                             capture_output=True, text=True)
                if result.returncode != 0:
                    raise RuntimeError(result.stderr.strip())
                total = sum(os.path.getsize(p) for p in glob.glob(os.path.join(folder, "*")))
                sizes[extension] = total / MESH_FRAMES / 1024
        table.add("mesh: flight frame at %s quality, .glb KiB (.obj KiB as peer)" % quality,
                  "%.0f KiB" % sizes["glb"], "%.0f KiB" % sizes["obj"], sizes["glb"] / sizes["obj"],
                  note="glb / obj size; figures only")


def animated_size_rows(table, build_dir):
    render = os.path.join(build_dir, "render", "modeler-render")
    with tempfile.TemporaryDirectory(prefix="mesh-animated-") as folder:
        def tool(*args):
            result = run([render] + list(args), cwd=ROOT, capture_output=True, text=True)
            if result.returncode != 0:
                raise RuntimeError(result.stderr.strip())
        flight = ["--fly", "0", "--frames", str(FLIGHT_FRAMES)]
        tool(*flight, "-o", os.path.join(folder, "fly.glb"))
        tool(*flight, "-o", os.path.join(folder, "f%03d.glb"))
        tool("-o", os.path.join(folder, "pose.glb"))
        animated = os.path.getsize(os.path.join(folder, "fly.glb"))
        per_frame = sum(os.path.getsize(p) for p in glob.glob(os.path.join(folder, "f*.glb")))
        pose = os.path.getsize(os.path.join(folder, "pose.glb"))
    table.add("animated: the 189-frame flight as one .glb vs its 189 per-frame .glb files, bytes",
              "%.2f MB" % (animated / 1e6), "%.1f MB" % (per_frame / 1e6), animated / per_frame,
              ("ratio <= 1/50", lambda r: r <= 1 / 50, "animated-size"),
              "per-frame file %.2f MB" % (per_frame / FLIGHT_FRAMES / 1e6))
    table.add("animated: the 189-frame flight as one .glb vs the 875,156 bytes it took with duplicate vertices "
              "and every key", "%d bytes" % animated, "%d bytes" % FLIGHT_GLB_BEFORE_BYTES,
              animated / FLIGHT_GLB_BEFORE_BYTES, ("ratio <= 0.55", lambda r: r <= 0.55, "animated-size"))
    table.add("mesh: one pose at medium quality as .glb vs the 1.86 MB each frame took before meshes were shared",
              "%.2f MB" % (pose / 1e6), "%.2f MB" % POSE_GLB_BEFORE_MB, pose / 1e6 / POSE_GLB_BEFORE_MB,
              ("ratio <= 1/3", lambda r: r <= 1 / 3, "animated-size"))


def samples_rows(table, build_dir, repetitions):
    """--samples 2 and 4 against one sample: whole modeler-render processes
    drawing the same 20 flight frames to BMP files, medians of wall time."""
    render = os.path.join(build_dir, "render", "modeler-render")

    def seconds(samples):
        times = []
        for _ in range(repetitions):
            with tempfile.TemporaryDirectory(prefix="samples-") as folder:
                start = time.monotonic()
                result = run([render, "-q", "--fly", "0", "--frames", "20", "--samples", str(samples),
                              "-o", os.path.join(folder, "f%03d.bmp")], cwd=ROOT, capture_output=True, text=True)
                times.append(time.monotonic() - start)
                if result.returncode != 0:
                    raise RuntimeError(result.stderr.strip())
        return statistics.median(times)

    one = seconds(1)
    for samples in (2, 4):
        taken = seconds(samples)
        table.add("samples: 20 flight frames at --samples %d vs 1 sample, whole processes" % samples,
                  "%.2f s" % taken, "%.2f s" % one, taken / one,
                  ("ratio <= %.1f" % (1.2 * samples * samples), lambda r, n=samples: r <= 1.2 * n * n, "samples"),
                  "goal 1.2 x N squared")


def large_picture_rows(table, build_dir):
    """A 16384 x 16384 PNG drawn in bands: the process's peak resident memory
    (GNU time's %M) against the picture's RGB bytes."""
    render = os.path.join(build_dir, "render", "modeler-render")
    side = 16384
    with tempfile.TemporaryDirectory(prefix="large-") as folder:
        result = run(["/usr/bin/time", "-f", "%M", render, "-q", "--size", "%dx%d" % (side, side),
                      "-o", os.path.join(folder, "large.png")], cwd=ROOT, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
    peak = int(result.stderr.strip().splitlines()[-1]) * 1024
    rgb = 3 * side * side
    table.add("large picture: 16384 x 16384 PNG, peak resident memory vs its RGB bytes",
              "%.0f MB" % (peak / 1e6), "%.0f MB" % (rgb / 1e6), peak / rgb,
              ("ratio <= 1.5", lambda r: r <= 1.5, "large-picture"), "drawn and encoded band by band")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"),
                        help="build folder (default: build-bench at the repository top)")
    parser.add_argument("--repetitions", type=int, default=5,
                        help="repetitions of each benchmark (median taken; default 5)")
    parser.add_argument("--export-rounds", type=int, default=2,
                        help="alternating rounds of the export and video benchmarks (default 2)")
    parser.add_argument("--no-build", action="store_true", help="use the build folder as it is")
    parser.add_argument("--only", choices=("frame", "bmp", "startup", "export", "cluster", "video", "raytrace", "mesh",
                                            "animated", "samples", "large"),
                        action="append",
                        help="measure only this part (may be given more than once)")
    parser.add_argument("--priority", action="store_true",
                        help="run each benchmark in its own session at scheduling-group nice -20 (root)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build)

    if not args.no_build:
        log("building the benchmarks in %s" % build_dir)
        build(build_dir)
    bench = Bench(build_dir, args.priority)
    table = Table()
    started = datetime.datetime.now()
    load_before = os.getloadavg()[0]
    for part, rows, measures in (
            ("frame", lambda: frame_rows(table, bench, args.repetitions), "frame"),
            ("bmp", lambda: bmp_rows(table, bench, args.repetitions, build_dir), "BMP"),
            ("startup", lambda: startup_rows(table, bench, args.repetitions), "start-up"),
            ("export", lambda: export_rows(table, bench, args.export_rounds), "export"),
            ("cluster", lambda: cluster_rows(table, bench, args.export_rounds), "cluster"),
            ("video", lambda: video_rows(table, bench, args.export_rounds), "video"),
            ("raytrace", lambda: raytrace_rows(table, bench, args.repetitions), "ray trace"),
            ("mesh", lambda: mesh_rows(table, build_dir), "mesh sizes"),
            ("animated", lambda: animated_size_rows(table, build_dir), "animated file sizes"),
            ("samples", lambda: samples_rows(table, build_dir, args.repetitions), "smooth pictures"),
            ("large", lambda: large_picture_rows(table, build_dir), "a large picture's memory")):
        if args.only and part not in args.only:
            continue
        log("measuring %s" % measures)
        try:
            rows()
        except (RuntimeError, KeyError, subprocess.CalledProcessError) as error:
            table.failed(measures, str(error) or repr(error))
    load_after = os.getloadavg()[0]

    print("Performance report, %s, %d cores, load average %.1f at the start and %.1f at the end%s."
          % (started.strftime("%Y-%m-%d %H:%M"), os.cpu_count() or 0, load_before, load_after,
             ", benchmarks at raised priority" if args.priority else ""))
    print("Medians of %d repetitions (export: %d alternating rounds); ratio = ours / floor "
          "unless the measure says otherwise.\n" % (args.repetitions, args.export_rounds))
    print(table.markdown())
    not_measured = sum(1 for row in table.rows if row[5] == "not measured")
    print("\n%d goals missed%s. Raw results: %s" % (
        table.missed, ", %d measures not measured" % not_measured if not_measured else "",
        bench.out_dir))
    return 1 if not_measured else 0


if __name__ == "__main__":
    sys.exit(main())
