#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target (tests/fuzz/corpus/<target>/): a few inputs in the
layout each target reads, for the common cases, so that a short run starts from them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u32(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def f64(value):
    # The log target reads a double as two 32-bit values, high word first.
    b = struct.pack("<d", value)
    return b[4:] + b[:4]


def header(ring, write, rate=48000, channels=2, bits=16, version=230, ready=1):
    h = bytearray(592)
    align = channels * bits // 8
    struct.pack_into("<iiIIIIq", h, 4, version, 0, ready, 0, ring, write, 0)
    struct.pack_into("<I", h, 36, 100)
    struct.pack_into("<q", h, 40, 100000)
    name = b"ObAudioCaptureData(0)\0"
    h[48:48 + len(name)] = name
    struct.pack_into("<HHIIHHH", h, 308, 1, channels, rate, rate * align, align, bits, 0)
    return bytes(h)


SEEDS = {
    "fuzz_header": {
        # mode 1: the current format is the header's; then buffer bytes and read position.
        "linked-48k": header(19200, 3840) + u32(1, 1920, 0),
        "resync": header(192000, 96000) + u32(1 | 0x10, 1920, 0),
        "wrap": header(19200, 1000) + u32(1 | 0x20, 1920, 18000),
        "host-changes-fields": header(19200, 3840) + u32(1 | 2 | 4 | 8, 1920, 0, 7680, 5000, 4,
                                                         192000),
    },
    "fuzz_stretch_copy": {
        # ring, align (low bits set: 4), bytes per second, read position, src, dst, scratch.
        "straight": u32(7680, 1, 192000, 0, 1920, 1920, 0),
        "stretch-101": u32(7680, 1, 192000, 0, 1940, 1920, 1),
        "compress-99": u32(7680, 1, 192000, 0, 1900, 1920, 1),
        "across-the-end": u32(7680, 1, 192000, 7000, 1920, 1920, 0),
        "six-byte-frames": u32(6000, 6 << 8, 288000, 0, 1200, 1200, 0),
    },
    "fuzz_settings_text": {
        # First byte: the write-back buffer (16, as in the product), then the profile text.
        "default-written": b"\x10" + b"      10",
        "digits-then-letters": b"\x10" + b"250abc",
        "below-int-min": b"\x10" + b"-2147483649",
        "sign-blanks": b"\x10" + b" \t+7\x00 99",
        "not-a-number": b"\x10" + b"abc",
        "three-keys": b"\x10" + b"20  150  1",
    },
    "fuzz_media_type": {
        # mode (8 fixed size, 16 raw block length, 2 host, 64 stopped), settings, the three
        # identifiers (0 audio, 1 PCM, 2 wave format), block length, patch mask and bytes, index.
        "offered-48k": u32(8 | 64, 10, 100, 110, 0, 1, 2, 0, 0, 3),
        "set-44100": u32(8 | 64, 10, 100, 110, 0, 1, 2, 0, 0xF0) + struct.pack("<I", 44100) +
                     u32(0),
        "while-running": u32(8, 10, 100, 110, 0, 1, 2, 0, 0xF0) + struct.pack("<I", 96000) + u32(6),
        "host-seeded": u32(2 | 8 | 64, 10, 100, 110, 44100, 2, 2, 10, 0, 100, 0, 1, 2, 0, 0, 1),
        "short-block": u32(8 | 16 | 64, 10, 100, 110, 0, 1, 2, 15, 0, 7),
    },
    "fuzz_log_lines": {
        # mode, clock, lateness, w, r, delay, delay ms, percent, dst, src, muon, state, texts.
        "first-cycle": u32(0) + f64(1230000.0) + f64(0.0) + u32(3840, 1920, 1920, 10, 100, 1920,
                                                                1920, 0, 1) +
                       b"(20240131-235959)C:\\Users\\me\\app",
        "odd-values": u32(2) + f64(float("nan")) + f64(1e308) + f64(-1e300) +
                      u32(0x80000000, 0xFFFFFFFF, 0, 0, 102, 0, 0, 1, 0) + b"(x)\x00y",
        "small-buffer": u32(1 | (40 << 8)) + f64(99990000.0) + f64(15000.0) +
                        u32(1, 2, 3, 4, 99, 5, 6, 0, 0) + b"(20991231-000000)Z:\\tmp",
    },
}



def wav(fmt, data, extra=0, chunks=b""):
    # fuzz_wav_header reads how far the file goes on beyond the bytes first, then the bytes.
    body = b"WAVE" + chunks + b"fmt " + u32(len(fmt)) + fmt + b"data" + u32(len(data)) + data
    return u32(extra) + b"RIFF" + u32(len(body)) + body


def fmt(tag, channels, rate, bits):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)


def extensible(sub_tag, channels, bits, valid, mask):
    tail = bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return fmt(0xFFFE, channels, 48000, bits) + struct.pack("<HHIH", 22, valid, mask, sub_tag) + tail


SEEDS["fuzz_wav_header"] = {
    "pcm16-stereo": wav(fmt(1, 2, 48000, 16), bytes(range(64))),
    "float32-51": wav(extensible(3, 6, 32, 32, 0x3F), struct.pack("<6f", 1, -1, 0.5, 0, 2, -2)),
    "int24-mono-cut": wav(fmt(1, 1, 44100, 24), bytes(30), extra=4096),
    "odd-list-u8": wav(fmt(1, 1, 8000, 8), bytes([0, 128, 255]), chunks=b"LIST" + u32(3) + b"abc\0"),
}

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
