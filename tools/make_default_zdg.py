#!/usr/bin/env python3
"""Writes data/default.zdg: the diagram that start-up and New load.

The diagram is the starting position on the board's default look: 36-pixel squares, white and silver
squares, coordinates on the east and south edges, one 2-pixel black border ring, header and footer off.
Run from the repository root: python3 tools/make_default_zdg.py
"""
import struct
import sys


def string_field(text, length_byte=None):
    data = text.encode("cp1252")[:255]
    n = len(data) if length_byte is None else length_byte
    return bytes([n]) + data + bytes(255 - len(data))


def rec(tag, payload=b""):
    return bytes([tag]) + payload


def u8(v):
    return struct.pack("<B", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


START = {0: [5, 4, 3, 2, 1, 3, 4, 5], 7: [11, 10, 9, 8, 7, 9, 10, 11]}


def squares():
    out = b""
    for f in range(8):          # file-major: a1, a2 .. a8, b1 .. h8
        for r in range(8):
            if r in START:
                piece = START[r][f]
            elif r == 1:
                piece = 6
            elif r == 6:
                piece = 12
            else:
                piece = 0
            is_light = (f + r) % 2 == 1
            out += struct.pack("<iB3x4iBB2xIB3x", piece, is_light, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0)
    assert len(out) == 2304
    return out


def header_footer(base):
    return (rec(base + 0, string_field("")) + rec(base + 1, u8(1)) + rec(base + 2, u32(0xFFFFFF)) +
            rec(base + 3, u8(0)) + rec(base + 4, u8(1)) + rec(base + 5, u32(0)) +
            rec(base + 6, string_field("MS Sans Serif")) + rec(base + 7, u8(12)))


def diagram():
    d = rec(0, bytes([20]) + b"Chess Dravik Diagram")
    d += rec(1, struct.pack("<H", 220))
    d += rec(5, u8(0)) + rec(6, u8(0)) + rec(7, u8(0))
    d += rec(10, u8(0)) + rec(11, u32(0))
    d += rec(15, u8(36))
    d += rec(16, u32(0xFFFFFF)) + rec(17, u32(0xC0C0C0))
    d += rec(18, u8(0)) + rec(19, u8(0)) + rec(20, u32(0)) + rec(21, u32(0))
    d += rec(22, u8(0)) + rec(23, u8(0))
    d += rec(25, squares())
    d += rec(40, u8(2 + 8))                      # East and South
    d += rec(41, u32(0)) + rec(42, u8(12))
    d += rec(43, string_field("MS Sans Serif", 255))
    d += rec(44, u8(1))                          # bold
    d += rec(45, u32(0xFFFFFF)) + rec(46, u8(0))
    d += rec(50, struct.pack("<iII", 2, 0, 0))
    d += header_footer(60) + header_footer(70)
    return d


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "data/default.zdg"
    with open(path, "wb") as f:
        f.write(diagram())
