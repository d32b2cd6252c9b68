#!/usr/bin/env python3
"""Prints benchmark results as ns per item beside their floor.

Reads Google Benchmark JSON files; a benchmark "NAME/ARGS" is paired with the
floor "memcpy_NAME/ARGS" (or, for file reading, the reference library's
"sndfile_NAME/ARGS", or, for the host's engine, the same routines called
directly, "direct_NAME/ARGS") from the same run.

Benchmarks that report the counter "per_instance_block" (seconds per
instance and block) get a second table: per patch size, how many of its
instances still stream at the end, the engine's and the direct calls' ns
per instance and block, and their difference, the engine's own share.

Files given after "--win32" are the Windows build's results (measured under
Wine, each beside its floor in the same process, so Wine's overhead cancels);
a last table then sets the ratios of both targets side by side.
"""
import json
import sys

FLOORS = ("memcpy_", "sndfile_", "direct_")


def load(path):
    with open(path) as f:
        data = json.load(f)
    return {b["name"]: b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"}


def floor_of(results, name):
    for prefix in FLOORS:
        if prefix + name in results:
            return results[prefix + name]
    return None


def rows(results):
    for name, b in results.items():
        if name.startswith(FLOORS):
            continue
        floor = floor_of(results, name)
        items = b.get("items_per_second")
        ns_item = 1e9 / items if items else float("nan")
        if floor:
            ratio = b["real_time"] / floor["real_time"]
            yield name, ns_item, b["real_time"], floor["real_time"], ratio
        else:
            yield name, ns_item, b["real_time"], float("nan"), float("nan")


def per_instance_rows(results):
    for name, b in results.items():
        if name.startswith(FLOORS) or "per_instance_block" not in b:
            continue
        floor = floor_of(results, name)
        engine = b["per_instance_block"] * 1e9
        direct = floor["per_instance_block"] * 1e9 if floor and "per_instance_block" in floor else float("nan")
        yield name, int(b.get("instances", 0)), int(b.get("streaming", -1)), engine, direct, engine - direct


def ratios(paths):
    found = {}
    for path in paths:
        for name, _, _, _, ratio in rows(load(path)):
            found[name] = ratio
    return found


def side_by_side(linux_paths, win_paths):
    linux, win = ratios(linux_paths), ratios(win_paths)
    print()
    print("ratio = time / floor, per target (the Windows build under Wine)")
    print(f"{'benchmark':44} {'linux32':>8} {'win32':>8}")
    for name in [n for n in linux if n in win] + [n for n in win if n not in linux]:
        print(f"{name:44} {linux.get(name, float('nan')):8.2f} {win[name]:8.2f}")


def main(args):
    paths, win_paths = args, []
    if "--win32" in args:
        at = args.index("--win32")
        paths, win_paths = args[:at], args[at + 1:]
    table(paths)
    if win_paths:
        side_by_side(paths, win_paths)


def table(paths):
    per_instance = []
    print(f"{'benchmark':44} {'ns/item':>9} {'ns/call':>10} {'floor ns':>10} {'ratio':>7}")
    for path in paths:
        results = load(path)
        for name, ns_item, t, floor, ratio in rows(results):
            print(f"{name:44} {ns_item:9.3f} {t:10.1f} {floor:10.1f} {ratio:7.2f}")
        per_instance.extend(per_instance_rows(results))
    if per_instance:
        print()
        print("host overhead: ns per instance per block")
        print(f"{'benchmark':44} {'N':>6} {'streaming':>9} {'engine':>10} {'direct':>10} {'difference':>11}")
        for name, n, streaming, engine, direct, diff in per_instance:
            print(f"{name:44} {n:6d} {streaming:9d} {engine:10.1f} {direct:10.1f} {diff:11.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
