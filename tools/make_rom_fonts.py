#!/usr/bin/env python3
"""ROM font tables: reads console fonts (PSF1/PSF2 with their Unicode tables)
and writes the code page 437 glyphs at 8x8, 8x14 and 8x16 as a C++ source.

The console fonts come from the Debian package console-setup-linux, whose
copyright file states that all its console fonts are public domain.

usage: make_rom_fonts.py OUTPUT.cpp FONT_DIR
"""
import glob
import gzip
import os
import sys

# Code page 437 as Unicode: 0-31 and 127 are the display glyphs of the ROM.
CP437_LOW = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]


def cp437_unicode(code):
    if code < 32:
        return CP437_LOW[code]
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode("cp437"))


# Look-alikes tried when a font lacks a code point (first that exists wins).
ALTERNATIVES = {
    0x25BA: [0x25B6], 0x25C4: [0x25C0], 0x2022: [0x00B7], 0x25AC: [0x2582],
    0x221F: [0x2514], 0x2302: [0x25B3], 0x263C: [0x00A4], 0x00A0: [0x0020],
    0x2590: [0x258C], 0x03B2: [0x00DF], 0x03A9: [0x2126], 0x00B5: [0x03BC],
}


class Glyphs(dict):
    """Code point to bitmap; primary holds the code points listed first for
    their glyph, which the glyph was drawn for."""

    def __init__(self):
        super().__init__()
        self.primary = set()

    def add(self, u, bitmap, first):
        if u not in self:
            self[u] = bitmap
            if first:
                self.primary.add(u)


def read_psf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    glyphs = Glyphs()
    if data[:2] == b"\x36\x04":  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        size = height
        offset = 4
        table = data[offset + count * size:] if mode & 2 else b""
        bitmaps = [data[offset + i * size: offset + (i + 1) * size] for i in range(count)]
        if table:
            i, glyph, first = 0, 0, True
            while i + 1 < len(table) and glyph < count:
                u = table[i] | (table[i + 1] << 8)
                i += 2
                if u == 0xFFFF:
                    glyph += 1
                    first = True
                elif u != 0xFFFE:
                    glyphs.add(u, bitmaps[glyph], first)
                    first = False
        width = 8
    elif data[:4] == b"\x72\xb5\x4a\x86":  # PSF2
        hdr = [int.from_bytes(data[i:i + 4], "little") for i in range(0, 32, 4)]
        _, _, header_size, flags, count, size, height, width = hdr
        bitmaps = [data[header_size + i * size: header_size + (i + 1) * size] for i in range(count)]
        table = data[header_size + count * size:] if flags & 1 else b""
        glyph, i, first = 0, 0, True
        while i < len(table) and glyph < count:
            b = table[i]
            if b == 0xFF:
                glyph += 1
                first = True
                i += 1
            elif b == 0xFE:
                i += 1
                while i < len(table) and table[i] not in (0xFE, 0xFF):
                    i += 1
            else:
                n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                glyphs.add(ord(table[i:i + n].decode("utf-8")), bitmaps[glyph], first)
                first = False
                i += n
    else:
        raise SystemExit(f"{path}: not a PSF font")
    if width != 8:
        raise SystemExit(f"{path}: glyphs are {width} pixels wide, need 8")
    return height, glyphs


# Drawn here: code page 437 glyphs that no console font holds apart from a
# look-alike (their tables give the arrows for the pointers), 16 scan lines,
# scaled for the other heights.
DRAWN_16 = {
    0x10: [0x00, 0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFE, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00, 0x00, 0x00],
    0x11: [0x00, 0x00, 0x02, 0x06, 0x0E, 0x1E, 0x3E, 0xFE, 0x3E, 0x1E, 0x0E, 0x06, 0x02, 0x00, 0x00, 0x00],
}
DRAWN_8 = {
    0x10: [0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00],
    0x11: [0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00],
}


def scale(bitmap, height):
    src = len(bitmap)
    return bytes(bitmap[(row * src) // height] for row in range(height))


def own_glyph(glyphs, wanted, code, reference):
    """The font's glyph of a code point, unless it was drawn for another
    code page 437 character, in this font or in the reference font of the
    height: a table then only lends a look-alike (a pointer drawn as an
    arrow, a double line as a single one)."""
    bitmap = glyphs.get(wanted)
    if bitmap is None:
        return None
    for font in (glyphs, reference):
        for other in range(1, 256):
            u = cp437_unicode(other)
            if other == code or u == wanted or {other, code} <= {0x20, 0xFF}:
                continue
            if font.get(u) == bitmap and (u in font.primary or wanted not in glyphs.primary):
                return None
    return bitmap


def build(height, fonts, fallback_fonts):
    out, missing = [], []
    for code in range(256):
        if code == 0:
            out.append(bytes(height))
            continue
        u = cp437_unicode(code)
        bitmap = None
        if height == 8 and code in DRAWN_8:
            bitmap = bytes(DRAWN_8[code])
        elif code in DRAWN_16:
            bitmap = scale(bytes(DRAWN_16[code]), height)
        for wanted in [u] + ALTERNATIVES.get(u, []):
            for glyphs in fonts:
                if bitmap is None:
                    bitmap = own_glyph(glyphs, wanted, code, fonts[0])
        for glyphs in fallback_fonts:
            if bitmap is None:
                found = own_glyph(glyphs, u, code, glyphs)
                if found is not None:
                    bitmap = scale(found, height)
        for wanted in [u] + ALTERNATIVES.get(u, []):
            # a look-alike is better than nothing
            for glyphs in fonts:
                if bitmap is None and wanted in glyphs:
                    bitmap = glyphs[wanted]
        if bitmap is None:
            missing.append(code)
            # A hollow box marks a glyph no font has.
            bitmap = bytes([0x00] + [0x7E] + [0x42] * (height - 4) + [0x7E, 0x00])
        out.append(bytes(bitmap[:height]))
    return out, missing


def emit(name, height, glyphs):
    lines = [f"// 256 characters x {height} scan lines, code page 437",
             f"extern const uint8_t {name}[256 * {height}] = {{"]
    for code, bitmap in enumerate(glyphs):
        hex_bytes = ", ".join(f"0x{b:02X}" for b in bitmap)
        lines.append(f"    {hex_bytes},  // {code:02X}")
    lines.append("};")
    return "\n".join(lines)


def main():
    output, font_dir = sys.argv[1], sys.argv[2]
    families = ["Uni2-VGA", "Uni1-VGA", "Lat15-VGA", "Uni3-VGA"]

    def load(height):
        # the usual families first, then every other VGA font of the height
        paths = [os.path.join(font_dir, f"{family}{height}.psf.gz") for family in families]
        paths += sorted(glob.glob(os.path.join(font_dir, f"*-VGA{height}.psf.gz")))
        fonts, seen = [], set()
        for path in paths:
            if path in seen or not os.path.exists(path):
                continue
            seen.add(path)
            h, glyphs = read_psf(path)
            if h == height:
                fonts.append(glyphs)
        return fonts

    sets = {h: load(h) for h in (8, 14, 16)}
    if not any(sets.values()):
        raise SystemExit(f"no console fonts in {font_dir}")
    parts = []
    for height, name in ((8, "kRomFont8x8"), (14, "kRomFont8x14"), (16, "kRomFont8x16")):
        others = [g for h in (16, 14, 8) if h != height for g in sets[h]]
        glyphs, missing = build(height, sets[height], others)
        if missing:
            print(f"make_rom_fonts: {height}-line font lacks {len(missing)} glyphs: "
                  + " ".join(f"{c:02X}" for c in missing), file=sys.stderr)
        parts.append(emit(name, height, glyphs))
    text = ("// Generated by tools/make_rom_fonts.py from the console fonts of\n"
            "// console-setup-linux (public domain); do not edit.\n"
            "#include \"machine/rom_fonts.h\"\n\nnamespace lyn::machine {\n\n"
            + "\n\n".join(parts) + "\n\n}  // namespace lyn::machine\n")
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
