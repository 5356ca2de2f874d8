#!/usr/bin/env python3
"""Writes recode/tables.cc: for each code page a table may be written in, the
characters of its bytes 0x80 to 0xFF, taken from Python's codecs; and those
of Windows-1252, which an input that is not UTF-8 is read as.

Run it by hand from the top folder after a change:
    python3 recode/make_tables.py > recode/tables.cc
The build and the tests do not run it.
"""

import codecs
import sys

# (name in the tables, codec)
PAGES = [
    ("437", "cp437"),
    ("850", "cp850"),
    ("852", "cp852"),
    ("858", "cp858"),
    ("865", "cp865"),
    ("866", "cp866"),
    ("1250", "cp1250"),
    ("1252", "cp1252"),
]


def high_half(codec):
    """The code point of each byte 0x80..0xFF, or None where it has none."""
    points = []
    for byte in range(0x80, 0x100):
        try:
            text = bytes([byte]).decode(codec)
        except UnicodeDecodeError:
            points.append(None)
            continue
        assert len(text) == 1
        points.append(ord(text))
    return points


def write_wrapped(out, items, indent):
    """Writes the items a blank apart, in lines of at most 80 columns."""
    line = ""
    for item in items:
        if line and indent + len(line) + 1 + len(item) > 80:
            out.write(" " * indent + line + "\n")
            line = ""
        line = line + " " + item if line else item
    out.write(" " * indent + line + "\n")


def main():
    assert len(PAGES) == 8  # kPages in tables.h
    for byte in range(0x80):
        for _, codec in PAGES:
            assert bytes([byte]).decode(codec) == chr(byte), (codec, byte)
    out = sys.stdout
    out.write("// Made by recode/make_tables.py from Python's codecs; do not edit.\n")
    out.write("// Bytes 0x00 to 0x7F are the same characters in every page.\n")
    out.write('#include "recode/tables.h"\n\n')
    out.write("namespace recode {\n\n")
    out.write("// Each page's (character, byte) pairs by character, in the order of\n")
    out.write("// PAGES in the script; the rest of a row is left zero.\n")
    sizes = []
    out.write("const PageByte kPageBytes[kPages][128] = {\n")
    for name, codec in PAGES:
        points = high_half(codec)
        pairs = sorted((p, 0x80 + i) for i, p in enumerate(points) if p is not None)
        assert len(set(p for p, _ in pairs)) == len(pairs), codec
        assert all(p <= 0xFFFF for p, _ in pairs), codec
        sizes.append(len(pairs))
        out.write("    // %s\n    {\n" % codec)
        write_wrapped(out, ["{0x%04X, 0x%02X}," % pair for pair in pairs], 8)
        out.write("    },\n")
    out.write("};\n\n")
    out.write("const std::size_t kPageSizes[kPages] = {%s};\n\n"
              % ", ".join(str(n) for n in sizes))
    # Reading a text that is not UTF-8: Windows-1252, its five unused bytes
    # read as the control characters of the same number.
    points = high_half("cp1252")
    out.write("// The characters of the bytes 0x80 to 0xFF read as cp1252; its unused\n")
    out.write("// bytes stand for the control characters of the same number.\n")
    out.write("const char16_t kReadCp1252[128] = {\n")
    write_wrapped(out, ["0x%04X," % (point if point is not None else 0x80 + i)
                        for i, point in enumerate(points)], 4)
    out.write("};\n\n")
    out.write("}  // namespace recode\n")


if __name__ == "__main__":
    main()
