#!/usr/bin/env python3
"""Writes tests/board/data/default.zdg: the diagram file of a new board (start position, default settings)
with a centred header "Diagram" in 14-point bold Arial and an empty, disabled footer, version 220.

Built from the record table of the diagram format alone, so that the board's writer is checked against a
second, independent description of the bytes."""
import os
import struct
import sys


def byte(tag, v):
    return bytes([tag, v])


def colour(tag, c):
    return bytes([tag]) + struct.pack('<I', c)


def field(text, length_byte=None):
    text = text[:255]
    n = len(text) if length_byte is None else length_byte
    return bytes([n]) + text + bytes(255 - len(text))


def band(base, enabled, text, align, col, fstyle, fcol, fname, fsize):
    return (bytes([base]) + field(text) + byte(base + 1, align) + colour(base + 2, col) +
            byte(base + 3, 1 if enabled else 0) + byte(base + 4, fstyle) + colour(base + 5, fcol) +
            bytes([base + 6]) + field(fname) + byte(base + 7, fsize))


def squares():
    back = [5, 4, 3, 2, 1, 3, 4, 5]
    out = b''
    for f in range(8):          # file-major: a1, a2 .. a8, b1 ..
        for r in range(8):
            if r == 0:
                p = back[f]
            elif r == 1:
                p = 6
            elif r == 6:
                p = 12
            elif r == 7:
                p = back[f] + 6
            else:
                p = 0
            light = (f + r) % 2 == 1
            out += struct.pack('<iB3x4iBB2xIB3x', p, light, 0, 0, 0, 0, False, False, 0xFFFFFF, False)
    assert len(out) == 2304
    return out


def default_diagram():
    d = bytes([0, 20]) + b'Chess Dravik Diagram'
    d += bytes([1]) + struct.pack('<H', 220)
    d += byte(5, 0) + byte(6, 0) + byte(7, 0)
    d += byte(10, 0) + colour(11, 0)
    d += byte(15, 36)
    d += colour(16, 0xFFFFFF) + colour(17, 0xC0C0C0)
    d += byte(18, 0) + byte(19, 0)
    d += colour(20, 0) + colour(21, 0)
    d += byte(22, 0) + byte(23, 0)
    d += bytes([25]) + squares()
    d += byte(40, 2 + 8)                 # East and South in the file's own bits
    d += colour(41, 0) + byte(42, 12)
    d += bytes([43]) + field(b'MS Sans Serif', 255)
    d += byte(44, 1)                     # bold
    d += colour(45, 0xFFFFFF) + byte(46, 0)
    d += bytes([50]) + struct.pack('<iII', 2, 0, 0)
    d += band(60, True, b'Diagram', 1, 0xFFFFFF, 1, 0, b'Arial', 14)
    d += band(70, False, b'', 0, 0xFFFFFF, 0, 0, b'', 0)
    return d


if __name__ == '__main__':
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'tests', 'board', 'data', 'default.zdg')
    with open(path, 'wb') as f:
        f.write(default_diagram())
