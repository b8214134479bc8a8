#!/usr/bin/env python3
"""Writes channel 1 of a 32-bit float WAV (as jack-record makes) from its first
non-silent sample on, as a 16-bit mono WAV. libltc needs the code to begin at the
start of what it reads to decode the very first frame after silence."""
import struct
import sys
import wave

src, dst = sys.argv[1], sys.argv[2]
data = open(src, "rb").read()
fmt = data.find(b"fmt ")
channels, rate = struct.unpack("<HI", data[fmt + 10:fmt + 16])
pos = data.find(b"data")
size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
pcm = data[pos + 8:pos + 8 + size]
count = len(pcm) // (4 * channels)
samples = struct.unpack("<%df" % (count * channels), pcm[:count * 4 * channels])[0::channels]
first = next((i for i, v in enumerate(samples) if v != 0.0), len(samples))
out = wave.open(dst, "wb")
out.setnchannels(1)
out.setsampwidth(2)
out.setframerate(rate)
out.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(v * 32767)))) for v in samples[first:]))
out.close()
print(first)
