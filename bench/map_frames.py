#!/usr/bin/env python3
"""A replay's tactical map through the client in a real window: a 1920x1440
screen of its own (Xvfb), the client full-screen on it at the 1920x1440
render target, Tab pressed (xdotool) once the window is up, then the map
frames of the frame phase log over a few seconds: the median and the 90th
percentile of the frame's own work and of its parts, in milliseconds, and
the calls the map handed the window's canvas.

    source scripts/client_build.sh && build_gcc_targets zorv_client hostile_replay_bundles
    build/gcc/tools/hostile_replay_bundles/hostile_replay_bundles full-session /tmp/full 4096 256 250
    python3 bench/map_frames.py /tmp/full/replay.json
    python3 bench/map_frames.py bundles/demo_replay/manifest.json

prints one line per figure, e.g.

    map frames=412 active_ms median=29.0 p90=41.8
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FIGURES = ["active_ms", "network_ms", "scene_ms", "present_ms", "map_total_ms", "map_overlay_ms",
           "map_layer_put_ms", "map_window_calls"]


def wait_for_window(env, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", "zorv_client"], env=env, capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.2)
    return None


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("manifest")
    parser.add_argument("--client", default=str(root / "build" / "gcc" / "zorv_client"))
    parser.add_argument("--root", default=str(root), help="the checkout holding bundles/")
    parser.add_argument("--display", default=":93", help="the Xvfb display to start")
    parser.add_argument("--seconds", type=float, default=15.0, help="how long the map is shown")
    parser.add_argument("--cpus", help="the cores the client runs on (taskset -c), e.g. 2-5")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"map_frames: {tool} is not installed")

    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1920x1440x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        with tempfile.TemporaryDirectory() as home:
            log = Path(home) / "frame-phase.log"
            env = dict(os.environ, DISPLAY=args.display, HOME=home, SDL_AUDIODRIVER="dummy", ZORV_INPUT_LOG="off",
                       ZORV_FRAME_PHASE_LOG="1", ZORV_FRAME_PHASE_LOG_PATH=str(log))
            command = [args.client, "--replay", args.manifest, "--bundle-root",
                       str(Path(args.root) / "bundles" / "runtime"), "--no-vsync", "--render-target", "1920x1440",
                       "--window-mode", "fullscreen"]
            if args.cpus:
                command = ["taskset", "-c", args.cpus] + command
            client = subprocess.Popen(command, env=env, cwd=args.root, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            window = wait_for_window(env, 60)
            if window is None:
                client.kill()
                sys.exit("map_frames: no client window")
            time.sleep(4.0)
            subprocess.run(["xdotool", "key", "--window", window, "Tab"], env=env, check=True)
            time.sleep(args.seconds)
            client.terminate()
            client.wait(timeout=60)
            rows = []
            for line in log.read_text(errors="replace").splitlines():
                if not line.startswith("frame_phase "):
                    continue
                fields = dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)
                if fields.get("view") == "map":
                    rows.append(fields)
    finally:
        xvfb.terminate()
        xvfb.wait()
    rows = rows[5:]  # the first frames build the terrain picture
    print(f"map frames={len(rows)}")
    for figure in FIGURES:
        values = sorted(float(r[figure]) for r in rows if r.get(figure) not in (None, "", "none"))
        if values:
            p90 = values[min(len(values) - 1, int(len(values) * 0.9))]
            print(f"{figure} median={statistics.median(values):.1f} p90={p90:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
