#!/usr/bin/env python3
"""Writes the processor fuzzer's seed corpus (the format is described at the top of
ProcessorFuzzer.cpp). The LTC seeds carry real LTC made by `tachyframe-cli generate`;
the others exercise the panel's operations and odd sample values.

usage: make_seeds.py PATH/TO/tachyframe-cli [OUTPUT_DIR]   (default: corpus/ beside this file)
"""

import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

SAMPLE_RATES = [44100, 48000, 96000, 88200, 32000, 22050, 192000, 8000]


def header(rate, prepared):
    return bytes([SAMPLE_RATES.index(rate)]) + struct.pack("<H", prepared - 1)


def audio_block(samples, prepared, right=None, encoding=0, channels=2):
    """One audio-block operation; samples are floats in -1..1 (or 0..15 table indexes
    for encoding 1). With `right`, channel 1 reads its own samples."""
    n = len(samples)
    assert n < 2 * prepared + 2
    op = 0 if right is None else 8
    layout = channels | (encoding << 2)
    out = bytearray([op]) + struct.pack("<H", n) + bytes([layout])
    def one(x):
        if encoding == 1:
            return bytes([x & 0x0F])
        if encoding == 2:
            return struct.pack("<f", x)
        return struct.pack("<b", max(-127, min(127, round(x * 127))))
    for x in samples:
        out += one(x)
    if right is not None and channels > 1:
        for i in range(n):
            out += one(right[i])
    return bytes(out)


def read_wav_left(path):
    with wave.open(path, "rb") as w:
        width, channels, frames = w.getsampwidth(), w.getnchannels(), w.getnframes()
        raw = w.readframes(frames)
    assert width == 3
    step = width * channels
    left = []
    for i in range(frames):
        b = raw[i * step:i * step + 3]
        v = int.from_bytes(b + (b"\xff" if b[2] & 0x80 else b"\x00"), "little", signed=True)
        left.append(v / 8388608.0)
    return left


def generate(cli, fps, start, seconds, rate):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "ltc.wav")
        subprocess.run([cli, "generate", "--fps", fps, "--start", start, "--seconds", str(seconds),
                        "--rate", str(rate), path], check=True)
        return read_wav_left(path)


def ltc_seed(samples, rate, prepared, block_sizes, prefix=b""):
    out = bytearray(header(rate, prepared)) + prefix
    pos, k = 0, 0
    while pos < len(samples):
        n = min(block_sizes[k % len(block_sizes)], len(samples) - pos)
        out += audio_block(samples[pos:pos + n], prepared)
        pos, k = pos + n, k + 1
    return bytes(out)


def ltc_frame_op(hours, minutes, seconds, frames, rate_index, peak, drop=False):
    """Operation 7: one LTC frame with these BCD fields (any values the bits can hold)."""
    b = [0] * 8
    b[0] = frames % 10 & 0x0F
    b[1] = (frames // 10 & 0x03) | (0x04 if drop else 0)
    b[2] = seconds % 10 & 0x0F
    b[3] = seconds // 10 & 0x07
    b[4] = minutes % 10 & 0x0F
    b[5] = minutes // 10 & 0x07
    b[6] = hours % 10 & 0x0F
    b[7] = hours // 10 & 0x03
    return bytes([7] + b + [rate_index, peak])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cli = sys.argv[1]
    out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out_dir, exist_ok=True)
    seeds = {}

    # Real LTC: 25 fps across a second boundary (the rate is detected), quarter frames.
    ltc = generate(cli, "25", "01:02:03:20", 0.6, 22050)
    seeds["ltc-25fps-quarter-frames"] = ltc_seed(ltc, 22050, 256, [256, 100, 1, 300, 0, 511])

    # Real LTC: 30 fps drop frame across a dropped minute, full-frame messages,
    # channel 1 carrying the same signal (the sum is limited).
    ltc = generate(cli, "30df", "00:00:59:26", 0.3, 32000)
    seeds["ltc-30df-full-frame"] = ltc_seed(ltc, 32000, 1024, [1024, 2048, 17], prefix=bytes([3, 1]))

    # The panel: rate changes, start, stop, restart, MTC type flips between silent blocks.
    prepared = 128
    silence = audio_block([0.0] * 128, prepared)
    ops = bytearray(header(48000, prepared))
    for step in [bytes([4, 1, 5, 0, 0, 0, 0]), silence * 3, bytes([3, 1]), silence * 2, bytes([6]),
                 bytes([4, 3, 5, 23, 59, 59, 29]), silence * 40, bytes([3, 0]), silence * 20,
                 bytes([4, 0x80, 5, 1, 2, 3, 4]), silence * 2, bytes([6, 6])]:
        ops += step
    seeds["panel-operations"] = bytes(ops)

    # Odd values and block sizes: every table value, empty and one-sample blocks, a block
    # larger than the prepared size, mono and channel-less buffers, huge gains.
    prepared = 64
    out = bytearray(header(44100, prepared))
    out += audio_block(list(range(16)) * 4, prepared, encoding=1)
    out += audio_block([], prepared)
    out += audio_block([1.0], prepared)
    out += audio_block([0.5, -0.5] * 60, prepared)
    out += audio_block([0.25] * 10, prepared, channels=1)
    out += audio_block([0.25] * 10, prepared, channels=0)
    out += audio_block([float("nan"), float("inf"), -float("inf"), 1e-45, 3e38], prepared, encoding=2)
    out += audio_block([0.9, -0.9] * 8, prepared, right=[-0.9, 0.9] * 8)
    seeds["odd-values-and-sizes"] = bytes(out)

    # Frames made from their bits: 24 fps across a second boundary.
    out = bytearray(header(48000, 2048))
    for f in [21, 22, 23, 0, 1, 2]:
        out += ltc_frame_op(10, 20, 30 if f > 2 else 31, f, 0, 200)
    seeds["ltc-frames-from-bits"] = bytes(out)

    # Random bytes of a fixed seed, for a start away from the hand-made shapes.
    rng = random.Random(1)
    seeds["random"] = bytes(rng.randrange(256) for _ in range(2000))

    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
