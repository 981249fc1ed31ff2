#!/usr/bin/env python3
"""Writes tests/board/data/placement_pairs.txt: random boards and their FEN piece-placement fields.

Each line holds the 64 piece codes of a board in file-major order (a1, a2 .. a8, b1 .. h8; 0 empty, 1..6
white K Q B N R P, 7..12 black, 13..16 crosses and dots), a tab, and the placement field. The field is made
here by a different road than the board's writer: every rank is first spelled with one '1' per empty square,
and runs of ones are then collapsed into their count."""
import os
import random
import re
import sys

LETTERS = {1: 'K', 2: 'Q', 3: 'B', 4: 'N', 5: 'R', 6: 'P',
           7: 'k', 8: 'q', 9: 'b', 10: 'n', 11: 'r', 12: 'p'}


def placement(codes):
    ranks = []
    for rank in range(7, -1, -1):
        spelled = ''.join(LETTERS.get(codes[f * 8 + rank], '1') for f in range(8))
        ranks.append(re.sub('1+', lambda m: str(len(m.group(0))), spelled))
    return '/'.join(ranks)


def random_board(rng):
    density = rng.choice([0.0, 0.05, 0.2, 0.5, 0.9, 1.0])
    codes = []
    for _ in range(64):
        if rng.random() < density:
            codes.append(rng.randint(1, 16) if rng.random() < 0.15 else rng.randint(1, 12))
        else:
            codes.append(0)
    return codes


if __name__ == '__main__':
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'tests', 'board', 'data',
                                                              'placement_pairs.txt')
    rng = random.Random(20261215)
    with open(path, 'w', newline='\n') as f:
        for _ in range(200):
            codes = random_board(rng)
            f.write(' '.join(map(str, codes)) + '\t' + placement(codes) + '\n')
