#!/usr/bin/env python3
"""Writes the module manual (docs/manual/) from its sources and the built
plug-in files: the pages of docs/manual/source/ with their markers filled
in, as Markdown and as HTML, and the pictures that plughost renders from the
patches of docs/manual/source/patches/, each with a data file that records
what the picture shows (each channel's range and RMS, the patch's events
and the SHA-256 of the render's WAV).

Markers in a page source, each alone on its line:
  {{pins FILE}}      the pin table of FILE, from plughost list (label,
                     direction, type, default, list items or range) and the
                     reading plughost gives each pin (its unit)
  {{version FILE}}   the module's own version (its about text) and the collection's
  {{picture NAME}}   the picture rendered from patches/NAME.json, its
                     description as the picture's text
  {{modules}}        the collection's files, each with its description and page
  {{collection}}     the collection's name and version

Usage: manual.py --plughost PLUGHOST --files DIST_DIR --out FOLDER [--check MANUAL]
With --check, the manual is written into FOLDER and held against MANUAL
(the pages and the pictures' data byte for byte, the pictures by name);
any difference is listed and the exit code is 1.
"""
import argparse
import difflib
import hashlib
import html
import json
import os
import re
import shutil
import subprocess
import sys

import markdown

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "docs", "manual", "source")
TYPE_NAMES = {"samples": "voltage", "choice": "list", "text": "text", "float": "number", "bool": "on/off",
              "word": "whole number"}
STYLE = """body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
th { background: #eee; }
img { max-width: 100%; border: 1px solid #ddd; }
code { background: #f4f4f4; padding: 0 0.2em; }"""


def fail(message):
    sys.exit("manual: " + message)


def run(cmd, **kw):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    if done.returncode != 0:
        fail("%s failed:\n%s%s" % (" ".join(cmd), done.stdout[-2000:], done.stderr[-2000:]))
    return done.stdout


class Collection:
    def __init__(self):
        with open(os.path.join(ROOT, "collection.json"), encoding="utf-8") as f:
            record = json.load(f)
        self.name, self.version, self.files = record["name"], record["version"], record["files"]


# ---- what plughost says of a file


def tokens(line):
    return re.findall(r'"[^"]*"|\S+', line)


def unquote(token):
    return token[1:-1] if token.startswith('"') else None


def describe(plughost, path):
    """The file's about text, pins and GUI pins, from plughost list --about."""
    text = run([plughost, "list", "--about", path])
    about, pins, gui = [], [], []
    section = None
    for line in text.splitlines():
        stripped = line.strip()
        if line.startswith("  about:"):
            section = "about"
        elif line.startswith("  pins ("):
            section = "pins"
        elif line.startswith("  GUI pins"):
            section = "gui"
        elif section == "about" and line.startswith("    "):
            about.append(line[4:])
        elif section in ("pins", "gui") and stripped and stripped[0].isdigit():
            t = tokens(stripped)
            pin = {"index": int(t[0]), "label": unquote(t[1]), "direction": t[2], "datatype": t[3], "gui": section == "gui"}
            if section == "pins":
                pin.update({"default": unquote(t[4]), "list": unquote(t[5]), "flags": t[6]})
            (pins if section == "pins" else gui).append(pin)
    return {"about": about, "pins": pins, "gui": gui}


def module_version(about):
    match = re.search(r"([0-9]+(?:\.[0-9]+)+)", "\n".join(about[:2]))
    if not match:
        fail("the about text names no version in its first two lines: %r" % about[:2])
    return match.group(1)


def pin_names(pins):
    """Each pin as a patch names it: the label, with #n where the label repeats."""
    seen, names = {}, []
    for pin in pins:
        n = seen.get(pin["label"], 0)
        seen[pin["label"]] = n + 1
        names.append(pin["label"] + ("#%d" % n if n else ""))
    return names


def readings(plughost, path, description, scratch):
    """The reading (unit) plughost gives each recordable pin, by a render of one sample."""
    dsp = [(p, n) for p, n in zip(description["pins"], pin_names(description["pins"])) if p["datatype"] != "text"]
    record = ["m." + n for _, n in dsp] + ["m.gui:" + p["label"] for p in description["gui"]]
    patch = {"length": 1, "plugins": {"m": path}, "instances": {"m": {"plugin": "m"}}, "record": record}
    patch_path = os.path.join(scratch, "readings.json")
    with open(patch_path, "w") as f:
        json.dump(patch, f)
    wav = os.path.join(scratch, "readings.wav")
    run([plughost, "render", patch_path, "--wav", wav, "-q", "--no-progress"])
    with open(wav + ".json") as f:
        channels = json.load(f)["channels"]
    units = {}
    for channel, (pin, _) in zip(channels, dsp + [(p, None) for p in description["gui"]]):
        units[(pin["gui"], pin["index"])] = channel["readings"]["volts"]
    return units


# ---- the pin table


def items_of(list_text):
    """(value, label) of each item of a list pin: values count on from the first, which may be "n="."""
    items, value = [], 0
    for k, label in enumerate(list_text.split(",")):
        if k == 0 and "=" in label:
            first, label = label.split("=", 1)
            value = int(first)
        items.append((value, label))
        value += 1
    return items


def items_cell(pin):
    if pin["list"] is None:
        return "—"
    if pin["datatype"] == "choice":
        items = items_of(pin["list"])
        if len(items) > 4 and all(label == str(value) for value, label in items):
            return "%d to %d" % (items[0][0], items[-1][0])
        return ", ".join("%d %s" % (value, label) for value, label in items)
    if pin["datatype"] == "text" and "file-path" in pin.get("flags", ""):
        return "a .%s file" % pin["list"]
    numbers = pin["list"].split(",")
    if pin["datatype"] == "samples" and len(numbers) == 4:
        low, high = sorted(float(n) for n in numbers[:2])
        return "control range %g to %g V" % (low, high)
    return pin["list"]


def default_cell(pin):
    default = pin.get("default")
    if default is None:
        return "—"
    if pin["datatype"] == "samples":
        return "%s V" % default
    if pin["datatype"] == "choice" and pin["list"]:
        for value, label in items_of(pin["list"]):
            if str(value) == default:
                return "%s (%s)" % (label, value) if label != default else label
        return "%s (no item)" % default
    return default


def unit_cell(pin, units):
    reading = units.get((pin["gui"], pin["index"]))
    if pin["datatype"] == "choice":
        return "list item"
    if reading is None or not reading["unit"]:
        return "—"
    if reading["unit"] == "V":
        return "V"
    return "%s (1 V = 1 %s)" % (reading["unit"], reading["unit"])


def pin_table(plughost, path, scratch):
    description = describe(plughost, path)
    units = readings(plughost, path, description, scratch)
    rows = ["| pin | name in a patch | direction | type | default | items or range | reading |",
            "|---|---|---|---|---|---|---|"]
    names = pin_names(description["pins"])
    for pin, name in zip(description["pins"], names):
        direction = {"in": "input", "out": "output"}[pin["direction"]]
        rows.append("| %d | `%s` | %s | %s | %s | %s | %s |" % (
            pin["index"], name, direction, TYPE_NAMES.get(pin["datatype"], pin["datatype"]), default_cell(pin),
            items_cell(pin), unit_cell(pin, units)))
    for pin in description["gui"]:
        direction = {"in": "GUI input", "out": "GUI output"}[pin["direction"]]
        rows.append("| GUI %d | `gui:%s` | %s | %s | — | — | %s |" % (
            pin["index"], pin["label"], direction, TYPE_NAMES.get(pin["datatype"], pin["datatype"]),
            unit_cell(pin, units)))
    return "\n".join(rows)


# ---- pictures


class Pictures:
    def __init__(self, plughost, files, out, scratch):
        self.plughost, self.files, self.out, self.scratch = plughost, files, out, scratch
        self.audio = os.path.join(scratch, "audio")
        os.makedirs(os.path.join(out, "pictures"), exist_ok=True)
        os.makedirs(self.audio, exist_ok=True)
        self.made = []
        # The WAVE file the player's pictures play: a rising ramp, so that its
        # output shows where in the file it plays.
        ramp = self.patch_copy(os.path.join(SOURCE, "patches", "audio", "ramp.json"))
        run([plughost, "render", ramp, "-q", "--no-progress", "--wav", os.path.join(scratch, "ramp-render.wav"),
             "--audio", os.path.join(self.audio, "ramp.wav"), "--bits", "16"])

    def patch_copy(self, patch):
        """The patch with its plug-ins from the files given and its WAVE files from the scratch folder."""
        with open(patch, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r'"(\.\./)+dist/linux32/', lambda m: json.dumps(self.files + "/")[:-1], text)
        text = re.sub(r'"audio/([^"]+\.wav)"', lambda m: json.dumps(os.path.join(self.audio, m.group(1))), text)
        copy = os.path.join(self.scratch, os.path.basename(patch))
        with open(copy, "w", encoding="utf-8") as f:
            f.write(text)
        return copy

    def render(self, name):
        source = os.path.join(SOURCE, "patches", name + ".json")
        if not os.path.exists(source):
            fail("no patch %s for the picture %s" % (source, name))
        with open(source, encoding="utf-8") as f:
            description = json.load(f).get("description")
        if not description:
            fail("%s has no description, which the picture's text is" % source)
        patch = self.patch_copy(source)
        wav = os.path.join(self.scratch, name + ".wav")
        png = os.path.join(self.out, "pictures", name + ".png")
        run([self.plughost, "render", patch, "-q", "--no-progress", "--wav", wav, "--png", png])
        with open(wav, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(wav + ".json") as f:
            info = json.load(f)
        data = {
            "patch": "source/patches/%s.json" % name,
            "sample_rate": info["sample_rate"],
            "frames": info["frames"],
            "wav_sha256": digest,
            "channels": [{k: c[k] for k in ("name", "min", "max", "rms")} for c in info["channels"]],
            "events": info["events"],
        }
        with open(os.path.join(self.out, "pictures", name + ".json"), "w") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
        self.made.append(name)
        return "![%s](pictures/%s.png)" % (description.replace("]", ")"), name)


# ---- pages


def fill(page, collection, plughost, files, pictures, scratch):
    out = []
    for line in page.splitlines():
        marker = re.fullmatch(r"\{\{(\w+)(?: (.+))?\}\}", line.strip())
        if not marker:
            out.append(line.replace("{{collection}}", "%s %s" % (collection.name, collection.version)))
            continue
        kind, argument = marker.groups()
        if kind == "pins":
            out.append(pin_table(plughost, os.path.join(files, argument), scratch))
        elif kind == "version":
            about = describe(plughost, os.path.join(files, argument))["about"]
            out.append("`%s`, version %s, part of %s %s." % (argument, module_version(about), collection.name,
                                                           collection.version))
        elif kind == "picture":
            out.append(pictures.render(argument))
        elif kind == "modules":
            out.append("| file | what it is | page |\n|---|---|---|")
            for name in sorted(collection.files):
                stem = os.path.splitext(name)[0]
                out.append("| `%s` | %s | [%s](%s.md) |" % (name, collection.files[name], stem, stem))
        else:
            fail("unknown marker {{%s}}" % kind)
    return "\n".join(out) + "\n"


def to_html(text):
    title = next((l[2:] for l in text.splitlines() if l.startswith("# ")), "Manual")
    text = re.sub(r"\]\(([^):/]+)\.md\)", r"](\1.html)", text)
    body = markdown.markdown(text, extensions=["tables"], output_format="html")
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>%s</title>\n'
            "<style>\n%s\n</style>\n</head>\n<body>\n%s\n</body>\n</html>\n") % (html.escape(title), STYLE, body)


def write_manual(plughost, files, out):
    collection = Collection()
    scratch = os.path.join(out, ".scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    pictures = Pictures(plughost, files, out, scratch)
    pages = sorted(f for f in os.listdir(SOURCE) if f.endswith(".md"))
    for name in pages:
        with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
            text = fill(f.read(), collection, plughost, files, pictures, scratch)
        stem = os.path.splitext(name)[0]
        with open(os.path.join(out, stem + ".md"), "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(out, stem + ".html"), "w", encoding="utf-8") as f:
            f.write(to_html(text))
    shutil.rmtree(scratch)
    unused = sorted(set(os.path.splitext(p)[0] for p in os.listdir(os.path.join(SOURCE, "patches"))
                        if p.endswith(".json")) - set(pictures.made))
    if unused:
        fail("patches no page shows: %s" % ", ".join(unused))
    return len(pages), len(pictures.made)


def generated(folder):
    """The manual's generated files: pages, pictures and the pictures' data."""
    found = [f for f in os.listdir(folder) if f.endswith((".md", ".html"))]
    pictures = os.path.join(folder, "pictures")
    if os.path.isdir(pictures):
        found += ["pictures/" + f for f in os.listdir(pictures) if f.endswith((".png", ".json"))]
    return sorted(found)


def check(out, manual):
    made, kept = generated(out), generated(manual)
    problems = ["%s: not checked in (regenerate with scripts/manual.sh)" % f for f in made if f not in kept]
    problems += ["%s: checked in, but the manual no longer makes it" % f for f in kept if f not in made]
    compared = 0
    for name in made:
        if name not in kept or name.endswith(".png"):
            continue
        compared += 1
        with open(os.path.join(out, name), encoding="utf-8") as a, open(os.path.join(manual, name), encoding="utf-8") as b:
            new, old = a.read().splitlines(), b.read().splitlines()
        if new != old:
            diff = list(difflib.unified_diff(old, new, "checked in: " + name, "from the files: " + name, lineterm=""))
            problems.append("%s differs:\n%s" % (name, "\n".join(diff[:40])))
    return compared, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--plughost", required=True)
    parser.add_argument("--files", required=True, help="the folder of the plug-in files (dist/linux32)")
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", metavar="MANUAL")
    args = parser.parse_args()
    files, out = os.path.abspath(args.files), os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    for name in generated(out):
        os.remove(os.path.join(out, name))
    pages, pictures = write_manual(os.path.abspath(args.plughost), files, out)
    print("manual: %d pages (Markdown and HTML) and %d pictures in %s" % (pages, pictures, out))
    if args.check:
        compared, problems = check(out, os.path.abspath(args.check))
        if problems:
            print("\n".join(problems))
            fail("%d of the manual's files differ from what the built files give: after a linux32 build, "
                 "scripts/manual.sh writes the manual anew; look at what changed before committing it" % len(problems))
        print("manual: %d pages and pictures' data the same as in %s" % (compared, args.check))


if __name__ == "__main__":
    main()
