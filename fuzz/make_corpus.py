#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the fuzzer's seed corpus into fuzz/corpus/patch/: small valid IPS and APS
patches, each behind the case's first byte (see patch_input.h)."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The first byte of a case: ROM length index (bits 0-2), byte-swapped ROM
# (bit 3), APS header made to fit (bit 4), 1 to 4 slots (bits 5-6).
ROM_0, ROM_64, ROM_1K, ROM_4K, ROM_64K = 0, 2, 4, 5, 6
SWAPPED, FIT, TWO, FOUR = 0x08, 0x10, 0x20, 0x60


def ips(*records, end=True):
    out = b"PATCH"
    for offset, body in records:
        if isinstance(body, tuple):  # a run: (count, value)
            out += struct.pack(">I", offset)[1:] + b"\0\0" + struct.pack(">HB", *body)
        else:
            out += struct.pack(">I", offset)[1:] + struct.pack(">H", len(body)) + body
    return out + (b"EOF" if end else b"")


def aps(*records):
    # Type, encoding, order, identification, CRC and size are filled in by
    # the harness from the ROM when the case asks for it (FIT).
    out = b"APS10" + bytes([1, 0]) + b"seed".ljust(50) + bytes([1]) + bytes(11)
    out += b"\0" * 5 + struct.pack("<I", 0)
    for offset, body in records:
        if isinstance(body, tuple):  # a run: (count, value)
            out += struct.pack("<IBBB", offset, 0, body[1], body[0])
        else:
            out += struct.pack("<IB", offset, len(body)) + body
    return out


SEEDS = {
    "ips_empty": (ROM_1K, ips()),
    "ips_literal_and_run": (ROM_1K, ips((0x10, b"\1\2\3"), (0x20, (4, 0xAA)))),
    "ips_empty_run": (ROM_1K, ips((0x10, b"\1\2"), (0x12, (0, 9)), (0x12, b"\3"))),
    "ips_out_of_order": (ROM_4K, ips((0x300, b"abc"), (0x100, b"de"), (0x2FF, (8, 1)))),
    "ips_past_the_end": (ROM_64, ips((0x3E, b"xyz"), (0x1000, b"q"))),
    "ips_four_slots": (ROM_4K | FOUR, ips((0, (300, 7)), (5, b"\0"))),
    "ips_empty_rom": (ROM_0, ips((0, b"\1"))),
    "aps_literal_and_run": (ROM_1K | FIT, aps((0x10, b"\1\2"), (0x20, (3, 0x77)))),
    "aps_swapped_rom": (ROM_4K | FIT | SWAPPED, aps((0x40, b"\5" * 20), (0x48, (2, 1)))),
    "aps_end_of_list": (ROM_1K | FIT, aps((0x10, b"\1"), (0x400, b"\2"), (0x401, b"\3"), (4, b"\4"))),
    "aps_top_bit": (ROM_1K | FIT, aps((0x80000000, b"\1"), (0xFFFFFFF0, (32, 2)), (8, b"\3"))),
    "aps_overlapping": (ROM_64K | FIT | TWO, aps((0x100, b"\7" * 200), (0x150, (0, 1)), (0x140, (40, 2)))),
    "aps_header_only": (ROM_64 | FIT, aps()),
}


def main():
    folder = os.path.join(HERE, "corpus", "patch")
    os.makedirs(folder, exist_ok=True)
    for name, (choice, patch) in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes([choice]) + patch)


if __name__ == "__main__":
    main()
