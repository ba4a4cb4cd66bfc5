#!/usr/bin/env python3
"""Writes the message table that lets Event Viewer show the tool's Application log records:
one message per event ID (1000 + the exit code, 0 to 10), each only "%1", the record's own
text, so every word of a record is in the record and nothing is left to a translation.

The layout is Windows' MESSAGE_RESOURCE_DATA: a count of blocks; per block its lowest and
highest ID and the offset of its first entry; per entry its length in bytes (with itself), a
flag (1: UTF-16) and the NUL-terminated text, padded to four bytes."""
import struct
import sys

FIRST_ID, LAST_ID = 1000, 1010


def entry(text):
    body = (text + "\0").encode("utf-16-le")
    body += b"\0" * (-(len(body) + 4) % 4)
    return struct.pack("<HH", len(body) + 4, 1) + body


def table():
    entries = b"".join(entry("%1\r\n") for _ in range(FIRST_ID, LAST_ID + 1))
    header = struct.pack("<I", 1) + struct.pack("<III", FIRST_ID, LAST_ID, 4 + 12)
    return header + entries


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(table())
