#!/usr/bin/env python3
"""Prints benchmark results as ns per item beside their floor, and each
figure beside its goal.

Reads Google Benchmark JSON files; a benchmark "NAME/ARGS" is paired with the
floor "memcpy_NAME/ARGS" (or, for file reading, the reference library's
"sndfile_NAME/ARGS", or, for the host's engine, the same routines called
directly, "direct_NAME/ARGS") from the same run. A file named
"X.sse2.json" or "X.avx2.json" holds a run with that path forced
(MODULES_SIMD): its benchmarks are shown as "NAME [sse2]".

Benchmarks that report the counter "per_instance_block" (seconds per
instance and block) get a second table: per patch size, how many of its
instances still stream at the end, the engine's and the direct calls' ns
per instance and block, and their difference, the engine's own share.

Files given after "--win32" are the Windows build's results (measured under
Wine, each beside its floor in the same process, so Wine's overhead cancels);
a table then sets the ratios of both targets side by side. With
"--goals FILE" (scripts/bench_goals.json) every figure that has a goal is
printed beside it, "short" where it falls short, and a last list names the
shortfalls.
"""
import json
import os
import sys

FLOORS = ("memcpy_", "sndfile_", "direct_")
PATHS = ("sse2", "avx2")


def path_of(file_name):
    parts = os.path.basename(file_name).split(".")
    return parts[-2] if len(parts) >= 3 and parts[-2] in PATHS else None


def load(path):
    with open(path) as f:
        data = json.load(f)
    return {b["name"]: b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"}


def floor_of(results, name):
    for prefix in FLOORS:
        if prefix + name in results:
            return results[prefix + name]
    return None


def shown(name, path):
    return f"{name} [{path}]" if path else name


def rows(results, path):
    for name, b in results.items():
        if name.startswith(FLOORS):
            continue
        floor = floor_of(results, name)
        items = b.get("items_per_second")
        ns_item = 1e9 / items if items else float("nan")
        ratio = b["real_time"] / floor["real_time"] if floor else float("nan")
        floor_ns = floor["real_time"] if floor else float("nan")
        yield name, path, ns_item, b["real_time"], floor_ns, ratio


def per_instance_rows(results):
    for name, b in results.items():
        if name.startswith(FLOORS) or "per_instance_block" not in b:
            continue
        floor = floor_of(results, name)
        engine = b["per_instance_block"] * 1e9
        direct = floor["per_instance_block"] * 1e9 if floor and "per_instance_block" in floor else float("nan")
        yield name, int(b.get("instances", 0)), int(b.get("streaming", -1)), engine, direct, engine - direct


class Goals:
    def __init__(self, path):
        self.goals = []
        if path:
            with open(path) as f:
                self.goals = json.load(f)["goals"]
        self.checked = []  # (target, shown name, ratio, goal)
        self.measured = set()  # (target, benchmark, path) of every figure given a goal
        self.targets = set()  # the builds whose results were given

    def goal(self, name, path, target):
        for g in self.goals:
            if g["benchmark"] != name or target not in g.get("targets", [target]):
                continue
            if g.get("path") in (None, path):
                return g["goal"]
        return None

    def mark(self, name, path, target, ratio):
        self.targets.add(target)
        goal = self.goal(name, path, target)
        if goal is None:
            return ""
        self.checked.append((target, shown(name, path), ratio, goal))
        self.measured.add((target, name, path))
        return f"{goal:6.2f} {'short' if not ratio <= goal else 'met'}"

    def summary(self):
        if not self.goals:
            return
        short = [c for c in self.checked if not c[2] <= c[3]]
        print()
        print(f"goals: {len(self.checked)} figures with a goal, {len(self.checked) - len(short)} met, "
              f"{len(short)} short")
        for target, name, ratio, goal in short:
            print(f"  short on {target}: {name} {ratio:.2f} (goal {goal:g})")
        for g in self.goals:
            for target in [t for t in g.get("targets", ["linux32", "win32"]) if t in self.targets]:
                # A goal for no path in particular is measured on whichever paths ran.
                if not any(t == target and n == g["benchmark"] and g.get("path") in (None, p)
                           for t, n, p in self.measured):
                    print(f"  not measured on {target}: {shown(g['benchmark'], g.get('path'))}")


def table(paths, goals):
    per_instance = []
    print(f"{'benchmark':50} {'ns/item':>9} {'ns/call':>10} {'floor ns':>10} {'ratio':>7} {'goal':>6}")
    for file_name in paths:
        results = load(file_name)
        for name, path, ns_item, t, floor, ratio in rows(results, path_of(file_name)):
            print(f"{shown(name, path):50} {ns_item:9.3f} {t:10.1f} {floor:10.1f} {ratio:7.2f} "
                  f"{goals.mark(name, path, 'linux32', ratio)}")
        per_instance.extend(per_instance_rows(results))
    if per_instance:
        print()
        print("host overhead: ns per instance per block")
        print(f"{'benchmark':50} {'N':>6} {'streaming':>9} {'engine':>10} {'direct':>10} {'difference':>11}")
        for name, n, streaming, engine, direct, diff in per_instance:
            print(f"{name:50} {n:6d} {streaming:9d} {engine:10.1f} {direct:10.1f} {diff:11.1f}")


def ratios(paths):
    found = {}
    for file_name in paths:
        for name, path, _, _, _, ratio in rows(load(file_name), path_of(file_name)):
            found[(name, path)] = ratio
    return found


def side_by_side(linux_paths, win_paths, goals):
    linux, win = ratios(linux_paths), ratios(win_paths)
    print()
    print("ratio = time / floor, per target (the Windows build under Wine, beside memcpy in the same process)")
    print(f"{'benchmark':50} {'linux32':>8} {'win32':>8} {'goal on win32':>14}")
    for key in [k for k in linux if k in win] + [k for k in win if k not in linux]:
        name, path = key
        print(f"{shown(name, path):50} {linux.get(key, float('nan')):8.2f} {win[key]:8.2f} "
              f"{goals.mark(name, path, 'win32', win[key]):>14}")


def main(args):
    goals_file = None
    if "--goals" in args:
        at = args.index("--goals")
        goals_file = args[at + 1]
        args = args[:at] + args[at + 2:]
    paths, win_paths = args, []
    if "--win32" in args:
        at = args.index("--win32")
        paths, win_paths = args[:at], args[at + 1:]
    goals = Goals(goals_file)
    table(paths, goals)
    if win_paths:
        side_by_side(paths, win_paths, goals)
    goals.summary()


if __name__ == "__main__":
    main(sys.argv[1:])
