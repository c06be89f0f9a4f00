# Makes img_preview.dng and img_nothumb.dng, and the thumbnail-only pair img_thumb_chunky.dng
# and img_thumb_planar.dng:
#   python3 img_make_dng.py img_preview.dng img_nothumb.dng img_thumb_chunky.dng img_thumb_planar.dng
# Writes small DNG files: a 96x64 Bayer mosaic made from a real picture, with or without
# an RGB thumbnail in the first directory and a JPEG preview in a sub-directory. The pair has
# the same 24x16 thumbnail and no preview, its samples interleaved in one and in one plane
# per colour (a layered thumbnail) in the other.
import struct, subprocess, sys

def rgb(picture, w, h):
    return subprocess.run(['convert', picture, '-resize', f'{w}x{h}!', '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout

W, H = 64, 44
pic = rgb('rose:', W, H)
mosaic = bytearray()
for y in range(H):
    for x in range(W):
        c = (0 if x % 2 == 0 else 1) if y % 2 == 0 else (1 if x % 2 == 0 else 2)   # RGGB
        mosaic += struct.pack('<H', pic[(y * W + x) * 3 + c] * 16)
thumb = rgb('rose:', 24, 16)
preview = subprocess.run(['convert', 'rose:', '-resize', f'{W}x{H}!', '-bordercolor', 'black', '-border', '0x20',
                          '-quality', '80', 'jpg:-'], check=True, capture_output=True).stdout

SHORT, LONG, RATIONAL, SRATIONAL, BYTE, ASCII = 3, 4, 5, 10, 1, 2
SIZES = {SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8, BYTE: 1, ASCII: 1}

def write(path, with_thumb, planar=None):
    out = bytearray(b'II*\0\x08\0\0\0')
    def ifd(entries):
        start = len(out)
        entries = sorted(entries, key=lambda e: e[0])
        out.extend(struct.pack('<H', len(entries)))
        fix = []; ptrs = {}
        for tag, typ, vals in entries:
            if typ == ASCII:
                raw = vals.encode() + b'\0'; count = len(raw)
            elif typ in (RATIONAL, SRATIONAL):
                raw = b''.join(struct.pack('<ii' if typ == SRATIONAL else '<II', *v) for v in vals); count = len(vals)
            else:
                fmt = {SHORT: 'H', LONG: 'I', BYTE: 'B'}[typ]
                raw = b''.join(struct.pack('<' + fmt, v) for v in vals); count = len(vals)
            pos = len(out)
            out.extend(struct.pack('<HHI', tag, typ, count))
            ptrs[tag] = pos + 8
            if len(raw) <= 4:
                out.extend(raw.ljust(4, b'\0'))
            else:
                out.extend(b'\0\0\0\0'); fix.append((pos + 8, raw))
        out.extend(b'\0\0\0\0')
        for pos, raw in fix:
            if len(out) % 2: out.append(0)
            struct.pack_into('<I', out, pos, len(out)); out.extend(raw)
        return start, ptrs
    def data(ptr, blob):
        if len(out) % 2: out.append(0)
        struct.pack_into('<I', out, ptr, len(out)); out.extend(blob)
    common = [(50706, BYTE, [1, 4, 0, 0]), (50708, ASCII, 'Nimbrel Test'), (271, ASCII, 'Nimbrel'),
              (272, ASCII, 'Test'), (274, SHORT, [1]),
              (50721, SRATIONAL, [(10000, 10000), (0, 10000), (0, 10000), (0, 10000), (10000, 10000), (0, 10000),
                                  (0, 10000), (0, 10000), (10000, 10000)]),
              (50778, SHORT, [21])]
    raw_entries = [(254, LONG, [0]), (256, LONG, [W]), (257, LONG, [H]), (258, SHORT, [16]), (259, SHORT, [1]),
                   (262, SHORT, [32803]), (273, LONG, [0]), (277, SHORT, [1]), (278, LONG, [H]),
                   (279, LONG, [len(mosaic)]), (284, SHORT, [1]), (33421, SHORT, [2, 2]), (33422, BYTE, [0, 1, 1, 2]),
                   (50714, LONG, [0]), (50717, LONG, [4095])]
    if not with_thumb:
        _, p = ifd(raw_entries + common)
        data(p[273], mosaic)
    elif planar is not None:
        samples = bytes(thumb[i * 3 + c] for c in range(3) for i in range(24 * 16)) if planar else thumb
        # Compression 0, which no writer should use, is what makes LibRaw read the thumbnail
        # as planes.
        ifd0 = [(254, LONG, [1]), (256, LONG, [24]), (257, LONG, [16]), (258, SHORT, [8, 8, 8]),
                (259, SHORT, [0 if planar else 1]), (262, SHORT, [2]), (273, LONG, [0]), (277, SHORT, [3]),
                (278, LONG, [16]), (279, LONG, [len(thumb)]), (284, SHORT, [2 if planar else 1]),
                (330, LONG, [0])] + common
        _, p0 = ifd(ifd0)
        rawstart, pr = ifd(raw_entries)
        struct.pack_into('<I', out, p0[330], rawstart)
        data(p0[273], samples); data(pr[273], mosaic)
    else:
        ifd0 = [(254, LONG, [1]), (256, LONG, [24]), (257, LONG, [16]), (258, SHORT, [8, 8, 8]), (259, SHORT, [1]),
                (262, SHORT, [2]), (273, LONG, [0]), (277, SHORT, [3]), (278, LONG, [16]), (279, LONG, [len(thumb)]),
                (284, SHORT, [1]), (330, LONG, [0, 0])] + common
        _, p0 = ifd(ifd0)
        rawstart, pr = ifd(raw_entries)
        prevstart, pp = ifd([(254, LONG, [1]), (256, LONG, [W]), (257, LONG, [H + 40]), (258, SHORT, [8, 8, 8]),
                             (259, SHORT, [7]), (262, SHORT, [6]), (273, LONG, [0]), (277, SHORT, [3]),
                             (278, LONG, [H + 40]), (279, LONG, [len(preview)]), (284, SHORT, [1])])
        # SubIFDs value is out of line (two LONGs)
        sub = struct.unpack_from('<I', out, p0[330])[0]
        struct.pack_into('<II', out, sub, rawstart, prevstart)
        data(p0[273], thumb); data(pr[273], mosaic); data(pp[273], preview)
    open(path, 'wb').write(out)

write(sys.argv[1], True)
write(sys.argv[2], False)
if len(sys.argv) > 4:
    write(sys.argv[3], True, planar=False)
    write(sys.argv[4], True, planar=True)
