#!/usr/bin/env python3
# Cuts a format 0 MIDI file to its first second, ending properly: the events
# before the time of 1 s are kept (tempo changes honoured), every note still
# sounding at 1 s gets its note-off there, all sound is switched off there,
# and the track ends at 1 s. A synth that renders the cut file until its end
# renders exactly one second of the piece.
#   first_second.py IN.mid OUT.mid
import struct
import sys


def varlen(data, i):
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if b < 0x80:
            return value, i


def encode_varlen(value):
    out = bytearray([value & 0x7F])
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


data = open(sys.argv[1], "rb").read()
fmt, ntracks, division = struct.unpack(">HHH", data[8:14])
if fmt != 0 or ntracks != 1 or division & 0x8000:
    sys.exit("only format 0 files with ticks per quarter note")
length = struct.unpack(">I", data[18:22])[0]
track = data[22:22 + length]

tempo = 500000  # microseconds per quarter note until a tempo event
elapsed_us = 0.0
i, running, last_tick, tick = 0, 0, 0, 0
out = bytearray()
sounding = {}  # (channel, note) -> count
while i < len(track):
    delta, i = varlen(track, i)
    event_us = elapsed_us + delta * tempo / division
    start = i
    status = track[i]
    if status & 0x80:
        i += 1
    else:
        status = running
    if status == 0xFF:
        kind = track[i]
        size, j = varlen(track, i + 1)
        i = j + size
        if kind == 0x2F:
            break
        body = bytes([0xFF]) + track[start + 1:i]
    elif status in (0xF0, 0xF7):
        size, j = varlen(track, i)
        i = j + size
        body = bytes([status]) + track[start + 1:i]
    else:
        running = status
        n = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
        params = track[i:i + n]
        i += n
        body = bytes([status]) + params
    is_note_on = status & 0xF0 == 0x90 and body[2] > 0
    if event_us >= 1e6:
        break
    tick += delta
    elapsed_us = event_us
    out += encode_varlen(tick - last_tick) + body
    last_tick = tick
    if status == 0xFF and body[1] == 0x51:
        tempo = int.from_bytes(body[3:6], "big")
    if status & 0xF0 in (0x80, 0x90):
        key = (status & 0x0F, body[1])
        if is_note_on:
            sounding[key] = sounding.get(key, 0) + 1
        elif sounding.get(key):
            sounding[key] -= 1

# The ticks from the last event kept to 1 s.
end_tick = tick + round((1e6 - elapsed_us) * division / tempo)
first = True
for (channel, note), count in sorted(sounding.items()):
    for _ in range(count):
        out += encode_varlen(end_tick - last_tick if first else 0) + bytes([0x80 | channel, note, 0x40])
        first = False
        last_tick = end_tick
# All sound off on every channel at 1 s, so that no release tail is rendered
# past it either.
for channel in range(16):
    out += encode_varlen(end_tick - last_tick) + bytes([0xB0 | channel, 120, 0])
    last_tick = end_tick
out += encode_varlen(end_tick - last_tick) + b"\xff\x2f\x00"
open(sys.argv[2], "wb").write(data[:18] + struct.pack(">I", len(out)) + out)
