# Writes a camera RAW file (DNG): the Bayer mosaic (RGGB, 12 bits in 16) of an 8-bit RGB
# picture, uncompressed, without a thumbnail or preview, as the tests' small DNG files are made.
#   python3 make-dng.py WIDTH HEIGHT RGB_FILE OUT.dng
import struct, sys

W, H = int(sys.argv[1]), int(sys.argv[2])
pic = open(sys.argv[3], 'rb').read()
assert len(pic) == W * H * 3
low = bytes(((v << 4) & 0xff) for v in range(256))
high = bytes((v >> 4) for v in range(256))
mosaic = bytearray()
row = bytearray(W)
wide = bytearray(2 * W)
for y in range(H):
    line = pic[y * W * 3:(y + 1) * W * 3]
    if y % 2 == 0:
        row[0::2] = line[0::6]; row[1::2] = line[4::6]      # R G
    else:
        row[0::2] = line[1::6]; row[1::2] = line[5::6]      # G B
    wide[0::2] = row.translate(low); wide[1::2] = row.translate(high)
    mosaic += wide

SHORT, LONG, SRATIONAL, BYTE, ASCII = 3, 4, 10, 1, 2
out = bytearray(b'II*\0\x08\0\0\0')
entries = sorted([(254, LONG, [0]), (256, LONG, [W]), (257, LONG, [H]), (258, SHORT, [16]), (259, SHORT, [1]),
                  (262, SHORT, [32803]), (273, LONG, [0]), (277, SHORT, [1]), (278, LONG, [H]),
                  (279, LONG, [len(mosaic)]), (284, SHORT, [1]), (33421, SHORT, [2, 2]),
                  (33422, BYTE, [0, 1, 1, 2]), (50714, LONG, [0]), (50717, LONG, [4095]),
                  (50706, BYTE, [1, 4, 0, 0]), (50708, ASCII, 'Nimbrel Bench'), (271, ASCII, 'Nimbrel'),
                  (272, ASCII, 'Bench'), (274, SHORT, [1]),
                  (50721, SRATIONAL, [(10000, 10000), (0, 10000), (0, 10000), (0, 10000), (10000, 10000),
                                      (0, 10000), (0, 10000), (0, 10000), (10000, 10000)]),
                  (50778, SHORT, [21])], key=lambda e: e[0])
out += struct.pack('<H', len(entries))
fix = []
strip = 0
for tag, typ, vals in entries:
    if typ == ASCII:
        raw = vals.encode() + b'\0'; count = len(raw)
    elif typ == SRATIONAL:
        raw = b''.join(struct.pack('<ii', *v) for v in vals); count = len(vals)
    else:
        raw = b''.join(struct.pack('<' + {SHORT: 'H', LONG: 'I', BYTE: 'B'}[typ], v) for v in vals); count = len(vals)
    pos = len(out)
    out += struct.pack('<HHI', tag, typ, count)
    if tag == 273:
        strip = pos + 8
    if len(raw) <= 4:
        out += raw.ljust(4, b'\0')
    else:
        out += b'\0\0\0\0'; fix.append((pos + 8, raw))
out += b'\0\0\0\0'
for pos, raw in fix:
    if len(out) % 2: out.append(0)
    struct.pack_into('<I', out, pos, len(out)); out += raw
if len(out) % 2: out.append(0)
struct.pack_into('<I', out, strip, len(out))
out += mosaic
open(sys.argv[4], 'wb').write(out)
