#!/usr/bin/env python3
"""Where a MIP solve's time goes, phase by phase, from a sampled profile.

Runs tarvo_solve on one model under `perf record` with DWARF call graphs
(one thread, the given time limit), then sorts every sample into the
outermost phase of the search it was taken in: presolve, root relaxation,
the replaced-objective heuristic, the pump, probing, the cut rounds'
re-solves, the probing between them, the heuristic sequence, separation,
the node loop. Prints each phase's share of the samples and, with
--timeline, the phases in the order they ran (start, end, seconds).
A sample on a loaded machine is CPU time, so the shares hold under load
while the seconds of the timeline stretch.

  bench/puzzles/root_phases.py MODEL [--limit SEC] [--timeline]
      [--solve PATH] [--keep DIR] [-- EXTRA TARVO OPTIONS]
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

# Phase frames, outermost first wins (a re-solve inside the pump is the
# pump's). Names as perf prints them.
PHASES = [
    ("presolve", "mip_pre"),
    ("pump", "bnb_heu_feas_pump"),
    ("replaced objective", "bnb_fake_obj_heu"),
    ("probing (pump block)", "do_probe_bound_loop"),
    ("heuristic sequence", "(anonymous namespace)::run_sequence"),
    ("cut round re-solves", "resolve_round"),
    ("probing (cut rounds)", "bnb_do_probe"),
    ("separation", "find_cuts"),
    ("top re-solve", "do_top_optimize"),
    ("node loop", "bnb_loop"),
    ("relaxation (root, other)", "bnb_optimizeLP_node"),
]


def read_samples(path):
    """(time, [frames leaf first]) per sample of `perf script` output."""
    samples, cur = [], None
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                if cur:
                    samples.append(cur)
                cur = None
                continue
            if not line[0].isspace():
                fields = line.split()
                try:
                    cur = (float(fields[2].rstrip(":")), [])
                except (IndexError, ValueError):
                    cur = None
                continue
            if cur is not None:
                parts = line.strip().split(None, 1)
                cur[1].append(parts[1] if len(parts) > 1 else parts[0])
    if cur:
        samples.append(cur)
    return samples


def phase_of(frames, frame_to_phase):
    for fr in reversed(frames):  # root first: the outermost phase wins
        p = frame_to_phase.get(fr)
        if p:
            return p
    return "other"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("model")
    ap.add_argument("--limit", type=float, default=60)
    ap.add_argument("--timeline", action="store_true")
    ap.add_argument("--solve", default=None, help="tarvo_solve (default: the build's)")
    ap.add_argument("--keep", default=None, help="keep the profile and log in this folder")
    ap.add_argument("--freq", type=int, default=200, help="samples per second")
    ap.add_argument("extra", nargs="*")
    a = ap.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    exe = a.solve or os.path.join(root, "build", "tools", "tarvo_solve")
    work = a.keep or tempfile.mkdtemp(prefix="root_phases.")
    os.makedirs(work, exist_ok=True)
    data, script, log = (os.path.join(work, n) for n in ("perf.data", "perf.txt", "solve.log"))
    env = dict(os.environ, OMP_NUM_THREADS="1")
    cmd = ["perf", "record", "-q", "-F", str(a.freq), "--call-graph", "dwarf,16384", "-o", data,
           exe, "-t", str(a.limit), "--threads", "1", "-v", "1", *a.extra, a.model]
    with open(log, "w") as out:
        subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT, env=env, check=False)
    with open(script, "w") as out:
        subprocess.run(["perf", "script", "-i", data, "-F", "comm,tid,time,ip,sym"], stdout=out,
                       stderr=subprocess.DEVNULL, check=False)
    if not a.keep:
        os.remove(data)
    samples = read_samples(script)
    if not samples:
        sys.exit("root_phases.py: no samples (is perf allowed here?)")
    f2p = {frame: name for name, frame in PHASES}
    counts = collections.Counter(phase_of(fr, f2p) for _, fr in samples)
    n = len(samples)
    print(f"{os.path.basename(a.model)}: {n} samples at {a.freq}/s "
          f"({n / a.freq:.1f} CPU s sampled, limit {a.limit:g} s)")
    for name, c in counts.most_common():
        print(f"  {name:26s} {100.0 * c / n:5.1f}%  {c / a.freq:6.1f} s")
    if a.timeline:
        t0, segs = samples[0][0], []
        for t, fr in samples:
            p = phase_of(fr, f2p)
            if segs and segs[-1][0] == p:
                segs[-1][2], segs[-1][3] = t, segs[-1][3] + 1
            else:
                segs.append([p, t, t, 1])
        print("timeline (wall seconds from the first sample; runs of fewer than 5 samples folded in):")
        merged = []
        for s in segs:
            if merged and (s[3] < 5 or merged[-1][0] == s[0]):
                merged[-1][2], merged[-1][3] = s[2], merged[-1][3] + s[3]
            else:
                merged.append(s)
        for p, b, e, c in merged:
            print(f"  {b - t0:7.2f} - {e - t0:7.2f}  {e - b:6.2f} s  {p}")
    if not a.keep:
        os.remove(script)
        os.remove(log)
        os.rmdir(work)


if __name__ == "__main__":
    main()
