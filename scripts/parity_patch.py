#!/usr/bin/env python3
"""Writes a patch to standard output with its plug-ins taken from dist/TARGET
and its WAVE files by absolute path: from beside the patch when they are
there, else from the folder of files made at test time.
Usage: parity_patch.py PATCH TARGET MADE_AUDIO_DIR"""
import os
import re
import sys

patch, target, made_audio = sys.argv[1], sys.argv[2], sys.argv[3]
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
patch_dir = os.path.dirname(os.path.abspath(patch))
text = open(patch, encoding="utf-8").read()  # kept as text: patches hold comments

text = re.sub(r'"(\.\./)+dist/linux32/', '"' + os.path.join(root, "dist", target) + "/", text)


def audio_path(match):
    name = match.group(1)
    beside = os.path.join(patch_dir, "audio", name)
    return '"' + (beside if os.path.exists(beside) else os.path.join(made_audio, name)) + '"'


text = re.sub(r'"audio/([^"]+\.wav)"', audio_path, text)
sys.stdout.write(text)
