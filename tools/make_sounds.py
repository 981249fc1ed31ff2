#!/usr/bin/env python3
"""Writes the editor's short sound files into data/sounds/ (16-bit mono PCM, 22050 Hz).

Each sound is a few synthesised tones with a soft attack and decay; nothing is sampled.
Run from the repository root: python3 tools/make_sounds.py
"""
import math
import os
import struct
import wave

RATE = 22050


def tone(freq_from, freq_to, ms, volume=0.45, noise=0.0, seed=1):
    n = int(RATE * ms / 1000)
    out = []
    phase = 0.0
    state = seed
    for i in range(n):
        t = i / n
        freq = freq_from + (freq_to - freq_from) * t
        phase += 2 * math.pi * freq / RATE
        env = min(1.0, i / (RATE * 0.004)) * (1 - t) ** 1.5
        s = math.sin(phase) + 0.3 * math.sin(2 * phase)
        if noise:
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            s = (1 - noise) * s + noise * ((state / 0x3FFFFFFF) - 1)
        out.append(volume * env * s / 1.3)
    return out


def silence(ms):
    return [0.0] * int(RATE * ms / 1000)


SOUNDS = {
    # camera shutter: two short clicks of noise
    "camra2.wav": tone(2000, 1500, 25, noise=0.9) + silence(40) + tone(1800, 1200, 35, noise=0.9, seed=7),
    # closing: a falling sweep
    "sfit2.wav": tone(900, 300, 260),
    # a knock
    "hit.wav": tone(180, 90, 90, volume=0.6, noise=0.3),
    # a rising two-note call
    "wow.wav": tone(400, 700, 180) + tone(700, 500, 220),
    # a short chirp
    "chirt.wav": tone(2500, 3500, 60) + silence(30) + tone(2800, 3800, 60),
    # a bird-like trill
    "birdie.wav": sum((tone(3000, 3600, 35) + silence(15) for _ in range(4)), []),
}


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32767)) for s in samples))


if __name__ == "__main__":
    os.makedirs("data/sounds", exist_ok=True)
    for name, samples in SOUNDS.items():
        write(os.path.join("data/sounds", name), samples)
