#!/usr/bin/env python3
"""Writes the fuzz targets' seed files into fuzz/corpus: small WAVE files of
every layout the player accepts, with and without loop points, and a few
damaged ones. Each stays well under 10 KB."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PCM_GUID = bytes([0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])


def chunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", size) + body + pad


def fmt(channels, bits, rate=44100, extensible=False):
    align = channels * bits // 8
    body = struct.pack("<HHIIHH", 0xFFFE if extensible else 1, channels, rate,
                       rate * align, align, bits)
    if extensible:
        body += struct.pack("<HHI", 22, bits, 3 if channels == 2 else 4) + PCM_GUID
    return chunk(b"fmt ", body)


def smpl(start, end, loops=1):
    body = struct.pack("<9I", 0, 0, 22675, 60, 0, 0, 0, loops, 0)
    body += struct.pack("<6i", 0, 0, start, end, 0, 0)
    return chunk(b"smpl", body)


def samples(frames, channels, bits):
    out = bytearray()
    top = (1 << (bits - 1)) - 1
    for i in range(frames):
        for c in range(channels):
            v = ((i * 977 + c * 4099) % (2 * top)) - top
            out += v.to_bytes(bits // 8, "little", signed=True)
    return bytes(out)


def wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    files = {
        "stereo16.wav": wave(fmt(2, 16), chunk(b"data", samples(1500, 2, 16))),
        "mono24_loop.wav": wave(fmt(1, 24, 22050), smpl(100, 900),
                                chunk(b"data", samples(1200, 1, 24))),
        "stereo24_ext.wav": wave(fmt(2, 24, 48000, True), chunk(b"data", samples(600, 2, 24))),
        "odd_chunk_first.wav": wave(chunk(b"LIST", b"abc"), fmt(1, 16),
                                    chunk(b"data", samples(2100, 1, 16)), smpl(2000, 50)),
        "declares_more.wav": wave(fmt(2, 16), chunk(b"data", samples(700, 2, 16), 40000)),
        "negative_loop.wav": wave(fmt(1, 16, 8000), smpl(-5000, 70000),
                                  chunk(b"data", samples(300, 1, 16))),
        "one_frame.wav": wave(fmt(2, 24), chunk(b"data", samples(1, 2, 24))),
        "two_frames_smpl_first.wav": wave(fmt(1, 16), smpl(0, 0, 0),
                                          chunk(b"data", samples(2, 1, 16))),
    }
    os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
    for name, data in files.items():
        assert len(data) < 10 * 1024, name
        with open(os.path.join(HERE, "corpus", name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
