#!/usr/bin/env python3
"""playlist.py OUT CLIP...: an AVCHD playlist ("MPLS", version "0100") whose play items are
the given five-digit clips, each after the first continuing the one before seamlessly
(connection condition 6), as a camera writes one recording cut into clips."""
import struct
import sys


def playlist(clips):
    section = 58  # where the play-list section starts
    item_size = 80
    items = b""
    for i, clip in enumerate(clips):
        item = bytearray(item_size)
        struct.pack_into(">H", item, 0, item_size - 2)
        item[2:7] = clip.encode("ascii")
        item[7:11] = b"M2TS"
        item[12] = 1 if i == 0 else 6
        items += item
    body = struct.pack(">IHHH", 6 + len(items), 0, len(clips), 0) + items
    marks = section + len(body)
    head = bytearray(section)
    head[0:8] = b"MPLS0100"
    struct.pack_into(">II", head, 8, section, marks)
    struct.pack_into(">I", head, 40, 14)  # application info: its length, then zeros
    return bytes(head) + body + struct.pack(">I", 10) + bytes(10)  # an empty mark section


if __name__ == "__main__":
    if len(sys.argv) < 3 or any(len(c) != 5 or not c.isdigit() for c in sys.argv[2:]):
        sys.exit("usage: playlist.py OUT CLIP... (five-digit clip names)")
    with open(sys.argv[1], "wb") as out:
        out.write(playlist(sys.argv[2:]))
