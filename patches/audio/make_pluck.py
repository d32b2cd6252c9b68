#!/usr/bin/env python3
"""Writes pluck.wav beside this script: a plucked string made with the
Karplus-Strong method, 0.5 s of 16-bit mono at 44100 Hz.

A burst of noise circulates through a delay line of PERIOD samples whose
output is averaged with the sample before it: the averaging takes away
more of the high partials on every round, so the tone starts bright and
mellows as it fades. The noise comes from a fixed seed value, so every run
writes the same file.
"""
import math
import os
import random
import struct
import wave

RATE = 44100                 # Hz
LENGTH = RATE // 2           # samples: 0.5 s
PERIOD = 25                  # samples: a tone of 1764 Hz, which the demo transposes
DECAY = 0.9995               # gain per round of the loop, on top of the averaging
FADE = RATE // 100           # samples: 10 ms fade at the end, so the file ends on 0
PEAK = 0.8                   # of full scale
SEED = 2004


def pluck():
    rng = random.Random(SEED)
    line = [rng.uniform(-1.0, 1.0) for _ in range(PERIOD)]
    mean = sum(line) / PERIOD
    line = [v - mean for v in line]  # no offset to fade away
    out = []
    previous = 0.0
    for n in range(LENGTH):
        current = line[n % PERIOD]
        out.append(current)
        line[n % PERIOD] = DECAY * 0.5 * (current + previous)
        previous = current
    scale = PEAK / max(abs(v) for v in out)
    for n in range(FADE):
        out[LENGTH - 1 - n] *= 0.5 - 0.5 * math.cos(math.pi * n / FADE)
    return [v * scale for v in out]


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pluck.wav")
    frames = b"".join(struct.pack("<h", int(round(v * 32767))) for v in pluck())
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)
    print("wrote " + path)


if __name__ == "__main__":
    main()
