#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of every fuzz target but the patch fuzzer's
(make_corpus.py) into fuzz/corpus/TARGET/: whole, successful conversations
and requests as the devices and programs hold them, each case behind the
first byte its target's header describes."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def checksum(data):
    s = 0
    for b in data:
        s = (s + b) % 4096
    return s


# device_answers: what the answering driver hands out, read by read. On the
# card every exchange is a status read (00: done) and a data read; on the
# parallel port every cycle after a wait is a status read (00: ready), then
# the data read of a cycle that reads.
class card:
    def __init__(self):
        self.out = b""

    def x(self, answer):
        self.out += bytes([0, answer])
        return self

    def handshake(self):
        return self.x(ord("R")).x(ord("W"))

    def sent(self, data):  # each byte echoed, as the card does
        for b in data:
            self.x(b)
        return self


class lpt:
    def __init__(self):
        self.out = bytes([0x15])  # the ECR as set-up first reads it

    def handshake(self):
        self.out += bytes([0, 0x00, 0, ord("R"), 0, ord("W")])
        return self

    def sent(self, data):
        self.out += bytes(len(data))
        return self

    def received(self, data):
        for b in data:
            self.out += bytes([0, b])
        return self


def device_answers():
    data = bytes([1, 2, 3, 250, 251, 0, 9, 8])
    save = bytes(range(40, 60))
    rom = bytes([0x80, 0x37, 0x12, 0x40] + [(i * 7 + 3) & 0xFF for i in range(4, 64)])
    seeds = {}
    LPT, SLOW, EXISTS = 1, 0x20, 0x40

    def cmd(index):
        return index << 1

    # Card, normal mode.
    c = card().handshake().sent([13])
    seeds["card_runcart"] = bytes([cmd(15)]) + c.out
    c = card().handshake().sent([3, 0]).x(1).sent(struct.pack(">I", len(data)) + data)
    s = checksum(data)
    c.x(0).x(0)
    seeds["card_loadsram"] = bytes([cmd(3)]) + c.out
    c = card().handshake().sent([10, 0]).x(1)
    for b in struct.pack(">I", len(save)) + save + bytes([checksum(save) >> 8, checksum(save) & 0xFF]):
        c.x(b)
    seeds["card_savesram_existing"] = bytes([cmd(12) | EXISTS]) + c.out
    # Card, slow mode: length offered, echoed, confirmed; each value the same.
    c = card().handshake().sent([9, 1]).x(1)
    c.sent([0, 0, 0, len(save)]).sent(struct.pack(">I", len(save))).x(1)
    for b in save + bytes([checksum(save) >> 8, checksum(save) & 0xFF]):
        c.x(b).x(b).x(1)
    seeds["card_saveeep_slow"] = bytes([cmd(11) | SLOW]) + c.out
    patched = bytearray(rom)
    patched[0x10:0x12] = b"AB"
    c = card().handshake().sent(b"X" + struct.pack(">II", 0xB4000000, len(rom)) + bytes(patched))
    s = checksum(patched)
    c.x(s >> 8).x(s & 0xFF).x(ord("O")).x(ord("K"))
    seeds["card_loadrom_patched"] = bytes([cmd(6)]) + c.out

    # Parallel port.
    p = lpt().handshake().sent([12])
    seeds["lpt_runrom"] = bytes([cmd(14) | LPT]) + p.out
    p = lpt().handshake().sent([1, 0, 0]).received([1]).sent(struct.pack(">I", 4) + b"ABC\xfe")
    p.received([0, 0])
    seeds["lpt_loadmem1_image"] = bytes([cmd(0) | LPT]) + p.out
    p = lpt().handshake().sent([7, 0]).received([1, 0]).received(struct.pack(">I", len(save)))
    p.received(save + bytes([checksum(save) >> 8, checksum(save) & 0xFF]))
    seeds["lpt_dumpcart"] = bytes([cmd(8) | LPT]) + p.out
    # A normal-mode SRAM save on the parallel port is always 32768 bytes,
    # whatever length is announced: the one seed that long (libFuzzer takes
    # its inputs' largest length from the corpus).
    sram = bytes((i * 13) & 0xFF for i in range(32768))
    p = lpt().handshake().sent([10, 0]).received([1, 0]).received(struct.pack(">I", 16))
    p.received([0]).received(sram + bytes([checksum(sram) >> 8, checksum(sram) & 0xFF]))
    seeds["lpt_savesram_fixed_length"] = bytes([cmd(12) | LPT]) + p.out
    p = lpt().handshake().sent([11, 1]).received([1, 0]).received(struct.pack(">I", len(save)))
    p.sent(struct.pack(">I", len(save))).received([1])
    for b in save + bytes([checksum(save) >> 8, checksum(save) & 0xFF]):
        p.received([b]).sent([b]).received([1])
    seeds["lpt_saveflash_slow"] = bytes([cmd(13) | LPT | SLOW]) + p.out
    p = lpt().handshake().sent(b"X" + struct.pack(">II", 0xB4000000, len(rom)) + rom + b"\0\0")
    p.received([0, ord("O"), ord("K")])
    seeds["lpt_loadrom"] = bytes([cmd(7) | LPT]) + p.out
    return seeds


def requests(*items):
    out = b""
    for op, port, value in items:
        out += bytes([ord(op), port >> 8, port & 0xFF, value])
    return out


def port_requests():
    handshake = requests(("O", 0x310, ord("W")), ("I", 0x312, 0), ("I", 0x310, 0),
                         ("O", 0x310, ord("B")), ("I", 0x312, 0), ("I", 0x310, 0))
    return {
        "card_handshake_and_runcart": handshake + requests(("O", 0x310, 13), ("I", 0x312, 0),
                                                           ("I", 0x310, 0)),
        "lpt_setup": requests(("I", 0x77A, 0), ("O", 0x77A, 0x35), ("O", 0x37A, 4), ("D", 0, 1),
                              ("O", 0x37A, 0x26), ("O", 0x37A, 4), ("O", 0x378, 0xFF),
                              ("O", 0x37A, 5), ("O", 0x37A, 4)),
        "cut_mid_request": handshake + b"O\x03",
        "unknown_operation": handshake + b"X\x03\x10\x00",
    }


def port_answers():
    # Byte 0: count of accesses (bits 0-5), silent server (bit 6).
    ops = bytes([1 | 0 << 2, 0, 1 | 2 << 2, 2 | 3 << 2, 3])
    return {
        "answered_and_closed": bytes([len(ops)]) + ops + b"\x52\x57\x00",
        "answers_short": bytes([len(ops)]) + ops + b"\x52",
        "answers_extra": bytes([len(ops)]) + ops + b"\x52\x57\x00\x01\x02",
        "silent": bytes([len(ops) | 0x40]) + ops + b"\x52",
        "silent_from_the_start": bytes([len(ops) | 0x40]) + ops,
    }


def fault_script():
    return {
        "every_directive": (
            "busy 3\nstatus-noise\nstop-after 100\ntranscript\nhandshake-answers 00 52 13\n"
            "refuse\ndownload-checksum-add 1\nslow-reject length 2\nslow-reject byte 10 3\n"
            "slow-reject checksum-high 1\nslow-reject checksum-low 1\nrom-checksum-add 1\n"
            "rom-status1 00\nrom-status2 00\nport 0x320\nno-echo\necr 15\nhandshake-first 00\n"
            "download-lead 00\nlength-trailer 00\nrom-lead 00\n").encode(),
        "comments_and_spacing": b"# a comment\n\n  busy\t0x10  # busy\r\nport 0x300\n",
        "repeated": b"busy 1\nbusy 2\n",
        "read_faults": b"flaky-dump 3 2\nunstable-save 0x10\nblank-save ff\n",
    }


def command_line():
    def line(lpt, *fields):
        return bytes([1 if lpt else 0]) + b"\0".join(f.encode() for f in fields)

    return {
        "help": line(False, "--help"),
        "version_lpt": line(True, "--version"),
        "loadrom_patched": line(False, "-loadrom", "rom.z64", "patch.ips"),
        "slow_save": line(False, "-s", "-savesram", "game.sra"),
        "invalid_switch": line(True, "-p310", "-h"),
        "no_command": line(False, "game.sra"),
    }


def mempak_header():
    def case(zeros, lpt, body):
        return struct.pack("<H", zeros) + bytes([1 if lpt else 0]) + body

    mark = b"123-456-STD"
    return {
        "image_with_data": case(4160 - len(mark) + 64, False, mark),
        "image_too_short": case(100, True, mark),
        "plain_data": case(0, False, bytes(range(64))),
        "empty": case(0, True, b""),
    }


def device_ports():
    # Byte 0: link (bit 0), faults (bits 1-3); then (access, value) pairs.
    READ, WRITE = 0, 1

    def access(kind, port_index, value=0):
        return bytes([kind | port_index << 2, value])

    card_handshake = access(WRITE, 0, ord("W")) + access(READ, 1) + access(READ, 0)
    card_handshake += access(WRITE, 0, ord("B")) + access(READ, 1) + access(READ, 0)
    lpt_cycle = access(WRITE, 2, 0x26) + access(READ, 0) + access(WRITE, 2, 4)
    lpt_cycle += access(WRITE, 0, 0x42) + access(WRITE, 2, 5) + access(WRITE, 2, 4)
    return {
        "card_handshake": bytes([0]) + card_handshake,
        "card_handshake_busy": bytes([2 << 1]) + card_handshake,
        "card_wrong_port": bytes([0]) + access(WRITE, 7, 1),
        "lpt_setup_cycle": bytes([1]) + access(READ, 3) + access(WRITE, 3, 0x35) + lpt_cycle,
        "lpt_transcript": bytes([1 | 1 << 1]) + lpt_cycle * 3,
    }


def convert_target():
    """cd64-rom convert onto each kind of target, with and without a failing
    file call: kind, order (0 z64, 1 v64, 2 n64), trim, the call to fail,
    its errno value's index, then the image."""
    image = bytes([0x80, 0x37, 0x12, 0x40]) + bytes(range(256)) * 16
    kinds = ["new_name", "existing_file", "folder", "fifo_without_reader", "dangling_link",
             "link_to_existing_file", "link_loop", "kernel_file", "name_too_long",
             "under_a_file", "trailing_slash", "missing_folder"]
    seeds = {}
    for index, kind in enumerate(kinds):
        seeds[kind] = bytes([index, 1, 0, 0, 0]) + image
    for call in (3, 12, 20, 28, 40, 50):
        seeds["existing_file_call_%d_fails" % call] = bytes([1, 2, 1, call, call % 8]) + image
        seeds["new_name_call_%d_fails" % call] = bytes([0, 1, 0, call, call % 8]) + image
    seeds["not_an_image"] = bytes([0, 0, 0, 0, 0]) + b"text, not an image"
    return seeds


def main():
    for target, seeds in [("convert_target", convert_target()), ("device_answers", device_answers()), ("port_requests", port_requests()),
                          ("port_answers", port_answers()), ("fault_script", fault_script()),
                          ("command_line", command_line()), ("mempak_header", mempak_header()),
                          ("device_ports", device_ports())]:
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        os.makedirs(os.path.join(HERE, "regressions", target), exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
