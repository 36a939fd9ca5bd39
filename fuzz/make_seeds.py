#!/usr/bin/env python3
"""Writes a small seed corpus for bmp_ico_fuzzer into fuzz/seeds/ (BMP kinds, RLE, icons)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "seeds")


def info_header(w, h, bpp, compression=0, colors=0, size=40):
    head = struct.pack("<IiiHHIIiiII", size, w, h, 1, bpp, compression, 0, 2835, 2835, colors, 0)
    return head + b"\0" * (size - 40)


def bmp(w, h, bpp, compression=0, pixels=None, masks=b"", size=40):
    colors = 1 << bpp if bpp <= 8 else 0
    palette = b"".join(struct.pack("<BBBB", i * 3 & 255, i * 5 & 255, i * 7 & 255, 0) for i in range(colors))
    row = ((w * bpp + 31) // 32) * 4
    if pixels is None:
        pixels = bytes((i * 31) & 255 for i in range(row * abs(h)))
    info = info_header(w, h, bpp, compression, colors, size)
    offset = 14 + len(info) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + masks + palette + pixels


def dib_icon(w, bpp):
    colors = 1 << bpp if bpp <= 8 else 0
    palette = b"".join(struct.pack("<BBBB", i, 255 - i, i, 0) for i in range(colors))
    row = ((w * bpp + 31) // 32) * 4
    mask = ((w + 31) // 32) * 4
    return info_header(w, w * 2, bpp, 0, colors) + palette + (bytes(range(256)) * (row * w // 256 + 1))[: row * w] + b"\x0f" * (mask * w)


def png(w, h):
    raw = b"".join(b"\0" + bytes((x * 9 + y) & 255 for x in range(w * 4)) for y in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img in images:
        out += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "bpp1.bmp": bmp(9, 3, 1),
        "bpp4.bmp": bmp(5, 3, 4),
        "bpp8_topdown.bmp": bmp(5, -3, 8),
        "bpp16.bmp": bmp(4, 2, 16),
        "bpp24.bmp": bmp(3, 3, 24),
        "bpp32_bitfields.bmp": bmp(2, 2, 32, 3, masks=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
        "bpp32_v5.bmp": bmp(2, 2, 32, 3, size=124),
        "rle8.bmp": bmp(4, 2, 8, 1, pixels=b"\x04\x02\x00\x00\x00\x04\x01\x02\x03\x01\x00\x01"),
        "rle4.bmp": bmp(7, 2, 4, 2, pixels=b"\x04\x12\x00\x02\x01\x01\x00\x03\x30\x10\x00\x01"),
        "icon.ico": ico([dib_icon(4, 32), dib_icon(8, 4), png(3, 3)]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
