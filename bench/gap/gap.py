#!/usr/bin/env python3
"""The pieces of the gap benchmark, and the gap read from a recorded stream.

  gap.py pieces FOLDER      writes a.mid and b.mid: an oboe note on the
                            left of 1 s, then one on the right from 0.25 s
                            to 1.25 s (no reverb, no chorus, and an
                            instrument of mono samples, so that each piece's
                            sound stays on its own side)
  gap.py stream FILE KIND   the recorded sound FILE, KIND "f32" (SDL's disk
                            driver: interleaved 32-bit float stereo) or "wav"
                            (16-bit stereo WAV): prints
                            "end_a <frame> start_b <frame>", the last frame
                            of sound on the left and the first on the right
  gap.py lead FILE.wav      the first frame of sound on the right of a
                            rendering of b.mid alone (its own leading silence)

A frame has sound where the side's sample is above -80 dB (1e-4 of full
scale). All at 44.1 kHz.
"""
import array
import struct
import sys
import wave

THRESHOLD = 1e-4


def pieces(folder):
    def vl(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, (n & 0x7F) | 0x80)
            n >>= 7
        return bytes(out)

    def smf(path, pan, start_ticks, length_ticks):
        # 480 ticks a quarter at 120 bpm: 960 ticks a second.
        t = bytes([0, 0xB0, 91, 0, 0, 0xB0, 93, 0, 0, 0xB0, 10, pan, 0, 0xC0, 68])
        t += vl(start_ticks) + bytes([0x90, 64, 100]) + vl(length_ticks) + bytes([0x80, 64, 0])
        t += b"\x00\xff\x2f\x00"
        with open(path, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(t)) + t)

    smf(f"{folder}/a.mid", 0, 0, 960)
    smf(f"{folder}/b.mid", 127, 240, 960)


def frames_f32(path):
    data = array.array("f")
    with open(path, "rb") as f:
        raw = f.read()
    data.frombytes(raw[: len(raw) // 8 * 8])
    return data, 1.0


def frames_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == 44100, path
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
    return data, 32768.0


def load(path, kind):
    return frames_f32(path) if kind == "f32" else frames_wav(path)


def sound_frames(data, scale, side):
    limit = THRESHOLD * scale
    return [i // 2 for i in range(side, len(data), 2) if abs(data[i]) > limit]


def main():
    what = sys.argv[1]
    if what == "pieces":
        pieces(sys.argv[2])
    elif what == "stream":
        data, scale = load(sys.argv[2], sys.argv[3])
        left = sound_frames(data, scale, 0)
        right = sound_frames(data, scale, 1)
        if not left or not right:
            sys.exit(f"{sys.argv[2]}: no sound on the {'left' if not left else 'right'}")
        print(f"end_a {left[-1]} start_b {right[0]} start_a {left[0]} end_b {right[-1]}")
    elif what == "lead":
        data, scale = load(sys.argv[2], "wav")
        right = sound_frames(data, scale, 1)
        if not right:
            sys.exit(f"{sys.argv[2]}: silent")
        print(f"lead {right[0]}")
    else:
        sys.exit(__doc__)


main()
