# Makes the metafile samples: python3 img_make_metafiles.py img_shapes.wmf img_shapes.emf
# Writes a small WMF (with the placeable header) and a small EMF: a red rectangle and a
# blue ellipse on a white ground, 80 x 60 units.
import struct, sys

def wmf(path):
    recs = []
    def rec(func, *params):
        recs.append(struct.pack('<IH', 3 + len(params), func) + b''.join(struct.pack('<h', p) for p in params))
    rec(0x020B, 0, 0)                       # SetWindowOrg
    rec(0x020C, 60, 80)                     # SetWindowExt (y, x)
    def brush(colour):
        recs.append(struct.pack('<IHHIH', 7, 0x02FC, 0, colour, 0))   # CreateBrushIndirect
    brush(0x00FFFFFF); rec(0x012D, 0); rec(0x041B, 60, 80, 0, 0)      # white ground
    brush(0x000000FF); rec(0x012D, 1); rec(0x041B, 50, 45, 10, 5)     # red rectangle
    brush(0x00FF0000); rec(0x012D, 2); rec(0x0418, 55, 75, 15, 40)    # blue ellipse
    rec(0x0000)
    body = b''.join(recs)
    words = 9 + len(body) // 2
    maxrec = max(len(r) for r in recs) // 2
    meta = struct.pack('<HHHIHIH', 1, 9, 0x300, words, 3, maxrec, 0)
    head = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 80, 60, 96, 0)
    check = 0
    for (w,) in struct.iter_unpack('<H', head[:20]):
        check ^= w
    head += struct.pack('<H', check)
    open(path, 'wb').write(head + meta + body)

def emf(path):
    recs = []
    def rec(kind, payload):
        recs.append(struct.pack('<II', kind, 8 + len(payload)) + payload)
    def brush(index, colour):
        rec(39, struct.pack('<IIII', index, 0, colour, 0))
    brush(1, 0x00FFFFFF); rec(37, struct.pack('<I', 1)); rec(43, struct.pack('<iiii', 0, 0, 79, 59))
    brush(2, 0x000000FF); rec(37, struct.pack('<I', 2)); rec(43, struct.pack('<iiii', 5, 10, 45, 50))
    brush(3, 0x00FF0000); rec(37, struct.pack('<I', 3)); rec(42, struct.pack('<iiii', 40, 15, 75, 55))
    rec(14, struct.pack('<III', 0, 16, 20))
    body = b''.join(recs)
    total = 88 + len(body)
    header = struct.pack('<II', 1, 88) + struct.pack('<iiii', 0, 0, 79, 59) + struct.pack('<iiii', 0, 0, 2500, 1875)
    header += struct.pack('<IIIIHHIII', 0x464D4520, 0x10000, total, len(recs) + 1, 4, 0, 0, 0, 0)
    header += struct.pack('<iiii', 1024, 768, 320, 240)
    assert len(header) == 88
    open(path, 'wb').write(header + body)

wmf(sys.argv[1]); emf(sys.argv[2])
