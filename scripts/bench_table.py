#!/usr/bin/env python3
"""Prints benchmark results as ns per item beside their memcpy floor.

Reads Google Benchmark JSON files; a benchmark "NAME/ARGS" is paired with the
floor "memcpy_NAME/ARGS" (or, for file reading, the reference library's
"sndfile_NAME/ARGS") from the same run.
"""
import json
import sys


def rows(path):
    with open(path) as f:
        data = json.load(f)
    results = {b["name"]: b for b in data["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
    for name, b in results.items():
        if name.startswith(("memcpy_", "sndfile_")):
            continue
        floor = results.get("memcpy_" + name) or results.get("sndfile_" + name)
        items = b.get("items_per_second")
        ns_item = 1e9 / items if items else float("nan")
        if floor:
            ratio = b["real_time"] / floor["real_time"]
            yield name, ns_item, b["real_time"], floor["real_time"], ratio
        else:
            yield name, ns_item, b["real_time"], float("nan"), float("nan")


def main(paths):
    print(f"{'benchmark':44} {'ns/item':>9} {'ns/call':>10} {'floor ns':>10} {'ratio':>7}")
    for path in paths:
        for name, ns_item, t, floor, ratio in rows(path):
            print(f"{name:44} {ns_item:9.3f} {t:10.1f} {floor:10.1f} {ratio:7.2f}")


if __name__ == "__main__":
    main(sys.argv[1:])
