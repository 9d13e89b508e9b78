# RGB pictures for the end-to-end tests: crop, compare by counting differing
# pixels, write PNG artefacts, read the modeler's 24-bit BMP files.
import struct
import zlib


class Image:
    """width x height RGB pixels, top row first, 3 bytes per pixel."""

    def __init__(self, width, height, rgb):
        assert len(rgb) == width * height * 3
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def count_diff(self, other, tolerance=0):
        """Pixels whose largest channel difference exceeds tolerance."""
        if (self.width, self.height) != (other.width, other.height):
            raise AssertionError("cannot compare %dx%d with %dx%d" % (
                self.width, self.height, other.width, other.height))
        if self.rgb == other.rgb:
            return 0
        a, b = self.rgb, other.rgb
        count = 0
        for i in range(0, len(a), 3):
            if a[i:i + 3] != b[i:i + 3] and max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]),
                                                abs(a[i + 2] - b[i + 2])) > tolerance:
                count += 1
        return count

    def distinct_colours(self):
        return len({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)})

    def save_png(self, path):
        raw = b"".join(b"\0" + self.rgb[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))


def read_bmp(path):
    """A 24-bit uncompressed BMP as (Image, header fields); raises
    AssertionError on anything else."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        raise AssertionError("%s is not a BMP file" % path)
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    fields = {"offset": offset, "header_size": header_size, "width": width, "height": height,
              "planes": planes, "bits": bits, "compression": compression, "file_size": len(data)}
    if bits != 24 or compression != 0 or width <= 0 or height <= 0:
        raise AssertionError("%s: not a plain 24-bit BMP: %r" % (path, fields))
    stride = (width * 3 + 3) & ~3                      # rows padded to 4 bytes
    if offset + stride * height > len(data):
        raise AssertionError("%s: pixel data truncated: %r" % (path, fields))
    rows = []
    for r in range(height - 1, -1, -1):                # stored bottom row first, BGR
        start = offset + r * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return Image(width, height, b"".join(rows)), fields


def runs(flags, min_length=1, max_gap=0):
    """Index ranges [start, end) of runs of true flags, joining runs separated
    by at most max_gap false flags, keeping those at least min_length long."""
    found = []
    start = None
    gap = 0
    for i, flag in enumerate(list(flags) + [False] * (max_gap + 1)):
        if flag:
            if start is None:
                start = i
            gap = 0
            end = i + 1
        elif start is not None:
            gap += 1
            if gap > max_gap:
                found.append((start, end))
                start = None
    return [(s, e) for s, e in found if e - s >= min_length]
