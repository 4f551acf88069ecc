#!/usr/bin/env python3
"""Builds the adapter's 8x16 ROM font (src/pc/font_rom.cpp) from an X11 PCF font.

Each code-page-437 code gets the glyph of its Unicode character: code 0 is
blank, codes 1-31 and 127 are the usual picture symbols, 128-255 the standard
table with its box-drawing characters. The table is 256 glyphs of 16 rows,
one byte per row from the top, bit 7 the leftmost pixel.

  make_font_rom.py            write src/pc/font_rom.cpp
  make_font_rom.py --check    exit 0 when the committed table is what this
                              tool makes, 1 when it differs, 77 when the font
                              is not installed

Python 3 standard library only: the PCF reader below knows just the metrics,
bitmap, encoding and accelerator tables.
"""

import argparse
import gzip
import os
import struct
import sys

DEFAULT_FONT = "/usr/share/fonts/X11/misc/ter-u16n_unicode.pcf.gz"
SKIP = 77  # ctest's SKIP_RETURN_CODE for "font not installed"

CELL_WIDTH = 8
CELL_HEIGHT = 16

# Codes 1-31 and 127 as pictures rather than control characters.
LOW_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = "⌂"

# PCF table types and format bits.
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_BYTE_MSB = 1 << 2
PCF_BIT_MSB = 1 << 3
PCF_COMPRESSED_METRICS = 0x100


def cp437_to_unicode(code):
    if code == 0:
        return None  # blank
    if 1 <= code <= 31:
        return LOW_SYMBOLS[code - 1]
    if code == 127:
        return HOUSE
    return bytes([code]).decode("cp437")


class Reader:
    def __init__(self, data, offset, fmt):
        self.data = data
        self.pos = offset
        self.big = bool(fmt & PCF_BYTE_MSB)

    def take(self, kind, size):
        value = struct.unpack_from((">" if self.big else "<") + kind, self.data, self.pos)[0]
        self.pos += size
        return value

    def i32(self):
        return self.take("i", 4)

    def i16(self):
        return self.take("h", 2)

    def u16(self):
        return self.take("H", 2)

    def u8(self):
        return self.take("B", 1)


class PcfFont:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF font")
        (count,) = struct.unpack_from("<i", data, 4)
        self.tables = {}
        for i in range(count):
            kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
            self.tables[kind] = (fmt, offset)
        self.data = data
        self.metrics = self._read_metrics()
        self.bitmaps, self.bitmap_format = self._read_bitmaps()
        self.encoding = self._read_encodings()
        self.ascent, self.descent = self._read_accelerators()

    def _table(self, kind):
        fmt, offset = self.tables[kind]
        (stored_fmt,) = struct.unpack_from("<i", self.data, offset)
        return Reader(self.data, offset + 4, stored_fmt), stored_fmt

    @staticmethod
    def _metric(r, compressed):
        if compressed:
            return tuple(r.u8() - 0x80 for _ in range(5))
        values = tuple(r.i16() for _ in range(5))
        r.u16()  # attributes
        return values

    def _read_metrics(self):
        r, fmt = self._table(PCF_METRICS)
        compressed = bool(fmt & PCF_COMPRESSED_METRICS)
        count = r.i16() if compressed else r.i32()
        # (left bearing, right bearing, width, ascent, descent)
        return [self._metric(r, compressed) for _ in range(count)]

    def _read_bitmaps(self):
        r, fmt = self._table(PCF_BITMAPS)
        count = r.i32()
        offsets = [r.i32() for _ in range(count)]
        sizes = [r.i32() for _ in range(4)]
        base = r.pos
        total = sizes[fmt & 3]
        return (offsets, self.data[base:base + total]), fmt

    def _read_encodings(self):
        r, _ = self._table(PCF_BDF_ENCODINGS)
        min2, max2, min1, max1, _default = (r.i16() for _ in range(5))
        encoding = {}
        for b1 in range(min1, max1 + 1):
            for b2 in range(min2, max2 + 1):
                index = r.u16()
                if index != 0xFFFF:
                    encoding[(b1 << 8) | b2] = index
        return encoding

    def _read_accelerators(self):
        kind = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        r, _ = self._table(kind)
        r.pos += 8  # flags and padding
        return r.i32(), r.i32()

    def glyph(self, codepoint):
        """The glyph as CELL_HEIGHT row bytes, or None when the font lacks it."""
        index = self.encoding.get(codepoint)
        if index is None:
            return None
        left, right, _width, ascent, descent = self.metrics[index]
        offsets, bits = self.bitmaps
        fmt = self.bitmap_format
        pad = 1 << (fmt & 3)
        unit = 1 << ((fmt >> 4) & 3)
        bits_msb = bool(fmt & PCF_BIT_MSB)
        bytes_msb = bool(fmt & PCF_BYTE_MSB)
        glyph_width = right - left
        row_bytes = ((glyph_width + 7) // 8 + pad - 1) // pad * pad
        rows = [0] * CELL_HEIGHT
        top = self.ascent - ascent
        for y in range(ascent + descent):
            start = offsets[index] + y * row_bytes
            row = bytearray(bits[start:start + row_bytes])
            if bits_msb != bytes_msb and unit > 1:
                for u in range(0, len(row), unit):
                    row[u:u + unit] = row[u:u + unit][::-1]
            cell_y = top + y
            if not 0 <= cell_y < CELL_HEIGHT:
                continue
            for x in range(glyph_width):
                byte = row[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if bits_msb else (byte >> (x % 8)) & 1
                cell_x = left + x
                if bit and 0 <= cell_x < CELL_WIDTH:
                    rows[cell_y] |= 0x80 >> cell_x
        return rows


def build_table(font):
    table = []
    missing = []
    for code in range(256):
        ch = cp437_to_unicode(code)
        rows = [0] * CELL_HEIGHT if ch is None else font.glyph(ord(ch))
        if rows is None:
            missing.append((code, ch))
            rows = [0] * CELL_HEIGHT
        table.append(rows)
    return table, missing


def copyright_notice():
    return [
        "Glyphs derived from Terminus Font by Dimitar Toshkov Zhekov.",
        "Copyright (c) 2010-2014 Dimitar Toshkov Zhekov,",
        'with Reserved Font Name "Terminus Font".',
        "Licensed under the SIL Open Font License, Version 1.1",
        "(tools/fonts/OFL-Terminus.txt). This table is a converted subset, not",
        "the font itself.",
    ]


def render_source(table):
    out = ["// The adapter's 8x16 ROM font: 256 code-page-437 glyphs, 16 rows each,",
           "// one byte per row from the top, bit 7 the leftmost pixel.",
           "//"]
    out += ["// " + line for line in copyright_notice()]
    out += ["//",
            "// Generated by tools/make_font_rom.py; do not edit.",
            "",
            '#include "pc/font_rom.hpp"',
            "",
            "namespace pc {",
            "",
            "const uint8_t kFontRom[kFontGlyphs * kFontHeight] = {"]
    for code, rows in enumerate(table):
        cells = ", ".join("0x%02X" % r for r in rows)
        out.append("    %s,  // %02Xh" % (cells, code))
    out += ["};", "", "}  // namespace pc", ""]
    return "\n".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", default=DEFAULT_FONT)
    parser.add_argument("--output", default=os.path.join(root, "src", "pc", "font_rom.cpp"))
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed table instead of writing it")
    args = parser.parse_args()

    if not os.path.exists(args.font):
        print("make_font_rom: %s is not installed (package xfonts-terminus)" % args.font,
              file=sys.stderr)
        return SKIP
    with gzip.open(args.font, "rb") if args.font.endswith(".gz") else open(args.font, "rb") as f:
        font = PcfFont(f.read())
    table, missing = build_table(font)
    for code, ch in missing:
        print("make_font_rom: no glyph for %02Xh (U+%04X), left blank" % (code, ord(ch)),
              file=sys.stderr)
    source = render_source(table)

    if args.check:
        try:
            with open(args.output, encoding="utf-8") as f:
                committed = f.read()
        except OSError as e:
            print("make_font_rom: %s" % e, file=sys.stderr)
            return 1
        if committed != source:
            print("make_font_rom: %s differs from what the font gives; rerun "
                  "tools/make_font_rom.py" % args.output, file=sys.stderr)
            return 1
        return 0
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(source)
    return 0


if __name__ == "__main__":
    sys.exit(main())
