#!/usr/bin/env python3
"""Reads the table of `plughost compare` (Linux render against Windows
render) and holds every channel to its bound in the tolerance file: 0 unless
the file names the channel, its bound and the cause of the difference.
Prints one line per channel; exits 1 when one is beyond its bound or the
file names a channel the recording does not have.
Tolerance file: {"PATCH_NAME": {"CHANNEL": {"tolerance": 1e-7, "cause": "..."}}};
a channel not named must be identical.
Usage: parity_check.py PATCH_NAME COMPARE_OUTPUT TOLERANCES_JSON"""
import json
import sys

name, compare_output, tolerances_file = sys.argv[1], sys.argv[2], sys.argv[3]
bounds = json.load(open(tolerances_file, encoding="utf-8")).get(name, {})
lines = [line.rstrip("\n") for line in open(compare_output, encoding="utf-8")]
header = lines[0]
largest_at = header.index("largest difference")
decibels_at = header.index("dB (full scale)")
rows = [line for line in lines[1:] if line and not line.startswith("the files ")]

bad = False
seen = set()
for row in rows:
    channel = row[:largest_at].strip()
    largest = float(row[largest_at:decibels_at].strip())
    seen.add(channel)
    bound = bounds.get(channel)
    limit = bound["tolerance"] if bound else 0.0
    if largest > limit:
        bad = True
        verdict = "BEYOND its bound %g" % limit
    elif largest == 0.0:
        verdict = "identical"
    else:
        verdict = "within its bound %g (%s)" % (limit, bound["cause"])
    print("  %-28s largest difference %-12g %s" % (channel, largest, verdict))
for channel in sorted(set(bounds) - seen):
    bad = True
    print("  %-28s has a bound but is not recorded" % channel)
sys.exit(1 if bad else 0)
