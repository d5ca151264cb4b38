#!/usr/bin/env python3
"""The worst frames of the demo replay's combat stretch, through the client.

Plays bundles/demo_replay headless (SDL's dummy drivers, --no-vsync) with the
frame phase log on: scrubbed to 18 s, the camera chosen, then played for
30 s of replay time. Prints, for every 3D frame of the stretch (the first
one, which builds the terrain around the place scrubbed to, among them),
the median, 99th percentile and maximum of the frame's active time and of
each lane of the log, and how many frames of it took over 16.7 ms:

  combat_frames target=1920x1440 camera=cockpit threads=1 frames=1790
  lane=active_ms median=5.912 p99=9.804 max=14.201 over_16.7=0 worst_tick=1081
  ...

The lanes that hold the wait for the next frame (frame_ms, the paced
period, and idle_wait_ms, the wait itself) are no work to hold against the
frame budget: their lines carry no count over 16.7 ms and say what they are.

Run it from the checkout, e.g.
  bench/combat_frames.py --camera cockpit --threads 1 --cpus 0
  bench/combat_frames.py --camera chase --threads 4 --cpus 0-4
(--cpus pins the client alone with taskset). --lanes names the lanes to print
(comma-separated) instead of every lane whose maximum reaches 0.5 ms; --log
keeps the frame phase log.
"""

import argparse
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

BUDGET_MS = 16.7
# The lanes that hold the wait for the next frame, and what each is.
PACED_LANES = {
    "frame_ms": "the paced period: the frame's work and its wait for the next frame",
    "idle_wait_ms": "the wait for the next frame",
}
TICKS_PER_SECOND = 60
# camera:next cycles CHASE, BOMB, FOCUS, POV (the cockpit).
CAMERA_COMMANDS = {"chase": [], "cockpit": ["camera:next"] * 3}


def parse_line(line):
    fields = {}
    for part in line.split()[1:]:
        key, _, value = part.partition("=")
        fields[key] = value
    return fields


def percentile(values, q):
    """The value at rank ceil(q n) of the sorted values (nearest rank)."""
    ordered = sorted(values)
    rank = max(1, min(len(ordered), math.ceil(q * len(ordered))))
    return ordered[rank - 1]


def run_client(args, log_path):
    commands = ["scrub:%d" % args.scrub] + CAMERA_COMMANDS[args.camera] + ["play"]
    env = dict(os.environ)
    env.update({
        "SDL_VIDEODRIVER": "dummy",
        "SDL_AUDIODRIVER": "dummy",
        "ZORV_FRAME_PHASE_LOG": "1",
        "ZORV_FRAME_PHASE_LOG_PATH": log_path,
        "ZORV_REPLAY_REVIEW_COMMANDS": ",".join(commands),
    })
    if args.threads:
        env["ZORV_RENDER_THREADS"] = str(args.threads)
    command = [args.client, "--no-vsync", "--render-target", args.target, "--replay",
               os.path.join(args.root, "bundles/demo_replay/manifest.json"), "--bundle-root",
               os.path.join(args.root, "bundles/runtime")]
    if args.cpus:
        command = ["taskset", "-c", args.cpus] + command
    client = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    # The stretch ends when a frame reaches the last tick (replay time),
    # or after the time limit.
    first_tick = None
    last_tick = None
    deadline = time.monotonic() + args.seconds * 3 + 60
    read = 0
    try:
        while client.poll() is None and time.monotonic() < deadline:
            time.sleep(0.5)
            # Only the lines written since the last look.
            try:
                with open(log_path, "rb") as log:
                    log.seek(read)
                    chunk = log.read()
            except FileNotFoundError:
                continue
            end = chunk.rfind(b"\n") + 1
            read += end
            for line in chunk[:end].decode("utf-8", "replace").splitlines():
                if line.startswith("frame_phase ") and " view=3d " in line:
                    tick = int(line.split(" replicated_tick=", 1)[1].split(" ", 1)[0])
                    first_tick = tick if first_tick is None else first_tick
                    last_tick = tick
            if last_tick is not None and last_tick - first_tick >= args.seconds * TICKS_PER_SECOND:
                break
    finally:
        if client.poll() is None:
            client.send_signal(signal.SIGTERM)
        try:
            _, err = client.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            client.kill()
            _, err = client.communicate()
    return err


def read_frames(log_path):
    try:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            return [parse_line(line) for line in log if line.startswith("frame_phase ") and line.endswith("\n")]
    except FileNotFoundError:
        return []


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--client", default=os.path.join(root, "build/gcc/zorv_client"))
    parser.add_argument("--root", default=root, help="the checkout holding bundles/")
    parser.add_argument("--target", default="1920x1440")
    parser.add_argument("--camera", choices=sorted(CAMERA_COMMANDS), default="chase")
    parser.add_argument("--threads", type=int, default=0, help="ZORV_RENDER_THREADS (0: the client's default)")
    parser.add_argument("--cpus", default="", help="the cores the client runs on (taskset -c), e.g. 0 or 0-4")
    parser.add_argument("--scrub", type=int, default=18, help="seconds of replay skipped")
    parser.add_argument("--seconds", type=int, default=30, help="seconds of replay played")
    parser.add_argument("--lanes", default="", help="comma-separated lanes to print (default: every *_ms lane "
                        "whose maximum reaches 0.5 ms)")
    parser.add_argument("--log", help="keep the frame phase log at this path")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        log_path = os.path.abspath(args.log) if args.log else os.path.join(folder, "frame-phase.log")
        if args.log and os.path.exists(log_path):
            os.remove(log_path)
        err = run_client(args, log_path)
        frames = [f for f in read_frames(log_path) if f.get("view") == "3d"]
    if not frames:
        sys.stderr.write("combat_frames: the client logged no 3D frame\n" + err)
        return 1
    first_tick = int(frames[0]["replicated_tick"])
    last_tick = first_tick + args.seconds * TICKS_PER_SECOND
    frames = [f for f in frames if int(f["replicated_tick"]) <= last_tick]

    # active_ms is the frame's work (frame_ms adds the pacing's sleep);
    # presentation_delay_ms is a setting, not a time taken.
    lanes = ["active_ms"] + sorted(k for k in frames[0]
                                   if k.endswith("_ms") and k not in ("active_ms", "presentation_delay_ms"))
    if args.lanes:
        lanes = args.lanes.split(",")
    print("combat_frames target=%s camera=%s threads=%s frames=%d first_tick=%d last_tick=%d" %
          (args.target, args.camera, args.threads or "default", len(frames), first_tick,
           int(frames[-1]["replicated_tick"])))
    for lane in lanes:
        values = [float(f[lane]) for f in frames if lane in f and f[lane] != "none"]
        if not values or (not args.lanes and lane != "active_ms" and max(values) < 0.5):
            continue
        worst = max(range(len(values)), key=lambda i: values[i])
        figures = "lane=%s median=%.3f p99=%.3f max=%.3f" % (
            lane, percentile(values, 0.5), percentile(values, 0.99), values[worst])
        worst_tick = "worst_tick=%s" % frames[worst]["replicated_tick"]
        if lane in PACED_LANES:
            print("%s %s (%s)" % (figures, worst_tick, PACED_LANES[lane]))
        else:
            print("%s over_%g=%d %s" % (figures, BUDGET_MS, sum(v > BUDGET_MS for v in values), worst_tick))
    return 0


if __name__ == "__main__":
    sys.exit(main())
