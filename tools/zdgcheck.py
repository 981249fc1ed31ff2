#!/usr/bin/env python3
"""Reads a diagram file (.ZDG) on its own, record by record, and prints what it holds as JSON: the 64 piece
codes (a1, a2 .. a8, b1 .. h8), the header and footer texts and whether the bands are shown. Exits with 1
and a message on standard error when the file is not a valid diagram file. Written from the file layout
alone, so tests can check the program's writer against a reader that is not the program's."""
import json
import struct
import sys

FIXED = {5: 1, 6: 1, 7: 1, 10: 1, 11: 4, 15: 1, 16: 4, 17: 4, 18: 1, 19: 1, 20: 4, 21: 4, 22: 1, 23: 1,
         40: 1, 41: 4, 42: 1, 43: 256, 44: 1, 45: 4, 46: 1, 50: 12}
for base in (60, 70):
    FIXED.update({base: 256, base + 1: 1, base + 2: 4, base + 3: 1, base + 4: 1, base + 5: 4, base + 6: 256,
                  base + 7: 1})


def text(field):
    n = field[0]
    return field[1:1 + n].decode("cp1252", errors="replace")


def read(data):
    out = {"squares": None, "header": "", "footer": "", "header_enabled": False, "footer_enabled": False}
    version = 0
    i = 0
    while i < len(data):
        tag = data[i]
        i += 1
        if tag == 0:
            if data[i:i + 21] != b"\x14Chess Dravik Diagram":
                raise ValueError("bad signature")
            i += 21
        elif tag == 1:
            version = struct.unpack_from("<H", data, i)[0]
            i += 2
        elif tag == 25:
            if i + 2304 > len(data):
                raise ValueError("squares cut short")
            out["squares"] = [struct.unpack_from("<i", data, i + 36 * k)[0] for k in range(64)]
            i += 2304
        elif tag in (200, 201):
            if data[i:i + 2] != b"BM":
                raise ValueError("picture without BM")
            i += struct.unpack_from("<I", data, i + 2)[0]
        elif tag in FIXED:
            size = FIXED[tag]
            if i + size > len(data):
                raise ValueError("record %d cut short" % tag)
            payload = data[i:i + size]
            if tag == 60:
                out["header"] = text(payload)
            elif tag == 70:
                out["footer"] = text(payload)
            elif tag == 63:
                out["header_enabled"] = payload[0] == 1
            elif tag == 73:
                out["footer_enabled"] = payload[0] == 1
            i += size
        elif version > 200:
            continue
        else:
            raise ValueError("unknown record %d" % tag)
    return out


def main():
    try:
        with open(sys.argv[1], "rb") as f:
            print(json.dumps(read(f.read())))
    except (ValueError, struct.error, IndexError) as e:
        print("Invalid diagram file: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
