#!/usr/bin/env python3
"""A replay bundle played through the client, headless, for a while: the
frames it drew, the longest gap between two frames and the 99th percentile
of the gaps, then how long it took to end after SIGTERM. For the crafted
bundles of tools/hostile_replay_bundles, whose cost must not stop the
window; the seconds count from the client's start, its loading included.

    build/gcc/tools/hostile_replay_bundles/hostile_replay_bundles fire-storm /tmp/storm 1000 600
    python3 bench/replay_frames.py /tmp/storm/replay.json --cpus 3
    python3 bench/replay_frames.py /tmp/storm/replay.json --cpus 3 --review scrub:2,scrub:2,scrub:2,play
    python3 bench/replay_frames.py /tmp/crowd/replay.json --cpus 3 --cockpit --target 1920x1440

prints one line:

    frames=734 longest_gap_s=0.024 p99_gap_s=0.021 quit_s=0.17 status=0
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("manifest")
    parser.add_argument("--client", default=str(root / "build" / "gcc" / "zorv_client"))
    parser.add_argument("--root", default=str(root), help="the checkout holding bundles/")
    parser.add_argument("--cpus", help="the cores the client runs on (taskset -c), e.g. 3")
    parser.add_argument("--seconds", type=float, default=20.0, help="how long it plays before SIGTERM")
    parser.add_argument("--review", help="ZORV_REPLAY_REVIEW_COMMANDS, e.g. scrub:2,play")
    parser.add_argument("--cockpit", action="store_true", help="the cockpit camera (camera:next three times first)")
    parser.add_argument("--target", help="the render target, e.g. 1920x1440")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as home:
        log = Path(home) / "frame-phase.log"
        env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   ZORV_FRAME_PHASE_LOG="1", ZORV_FRAME_PHASE_LOG_PATH=str(log), ZORV_INPUT_LOG="off")
        review = (["camera:next"] * 3 + ([] if args.review else ["play"]) if args.cockpit else []) + \
            ([args.review] if args.review else [])
        if review:
            env["ZORV_REPLAY_REVIEW_COMMANDS"] = ",".join(review)
        command = [args.client, "--replay", args.manifest, "--bundle-root",
                   str(Path(args.root) / "bundles" / "runtime"), "--no-vsync"]
        if args.target:
            command += ["--render-target", args.target]
        if args.cpus:
            command = ["taskset", "-c", args.cpus] + command
        client = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(args.seconds)
        asked = time.monotonic()
        client.send_signal(signal.SIGTERM)
        try:
            status = client.wait(timeout=60)
            quit_s = f"{time.monotonic() - asked:.2f}"
        except subprocess.TimeoutExpired:
            client.kill()
            status, quit_s = client.wait(), "over_60"

        times = []
        if log.exists():
            for line in log.read_text(errors="replace").splitlines():
                if line.startswith("frame_phase t="):
                    field = line[len("frame_phase t="):].split(" ", 1)[0]
                    try:
                        times.append(float(field))
                    except ValueError:
                        pass
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    longest = f"{gaps[-1]:.3f}" if gaps else "none"
    p99 = f"{gaps[min(len(gaps) - 1, int(len(gaps) * 0.99))]:.3f}" if gaps else "none"
    print(f"frames={len(times)} longest_gap_s={longest} p99_gap_s={p99} quit_s={quit_s} status={status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
