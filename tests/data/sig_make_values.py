# Makes the expected values of the signature and gradient-hash tests from their fixtures, with
# nothing but the standard library (the PNG files are decoded here):
#   python3 sig_make_values.py            writes sig_rose_64.sig, prints the constants
#   python3 sig_make_values.py --check    only compares with sig_rose_64.sig and the two tests'
#                                         constants; exit code 1 when one differs
# sig_rose_64.png is the rose picture at 64x64 (16x16 cells of 4x4 pixels); sig_rose_grey9.png
# is it as a 9x9 grey thumbnail. signature_test.cpp and gradienthash_test.cpp hold what this prints.
import os, struct, sys, zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def read_png(path):
    """Pixels of an 8-bit, non-interlaced grey or RGB PNG as rows of RGB triples."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG file')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(path + ': only 8-bit grey or RGB without interlacing is read here')
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 0xFF
            elif kind != 0:
                raise ValueError(path + ': unknown row filter %d' % kind)
        previous = line
        if channels == 1:
            rows.append([(v, v, v) for v in line])
        else:
            rows.append([tuple(line[3 * x:3 * x + 3]) for x in range(width)])
    return rows


def signature(rows):
    """Cells (sum of the three channels over each 4x4 block, row by row), their sum and the sum
    of their squares, and the stream form: count, cells, float sum, double sum of squares."""
    grid = len(rows) // 4
    cells = [sum(sum(rows[4 * r + dy][4 * c + dx]) for dy in range(4) for dx in range(4))
             for r in range(grid) for c in range(grid)]
    total, squares = sum(cells), sum(cell * cell for cell in cells)
    # Exact in a float: every partial sum stays below 2^24.
    assert total < 1 << 24
    stream = struct.pack('<i', len(cells)) + struct.pack('<%dH' % len(cells), *cells)
    stream += struct.pack('<fd', total, squares)
    return total, squares, stream


def gradient_hash(rows):
    """Low word: rows 0-7, each column against the one on its left; high word: columns 0-7,
    rows 1-7 each against the one above. A bit is set where the value does not fall."""
    p = [[pixel[0] for pixel in row] for row in rows]
    low = 0
    for r in range(8):
        for c in range(1, 9):
            low = low << 1 | (p[r][c] >= p[r][c - 1])
    high = 0
    for c in range(8):
        for r in range(1, 8):
            high = high << 1 | (p[r][c] >= p[r - 1][c])
    return low, high


def main():
    check = '--check' in sys.argv[1:]
    total, squares, stream = signature(read_png(os.path.join(HERE, 'sig_rose_64.png')))
    low, high = gradient_hash(read_png(os.path.join(HERE, 'sig_rose_grey9.png')))
    print('signature Sum %d.0f, SumSq %d.0' % (total, squares))
    print('gradient hash Low 0x%016XULL, High 0x%016XULL' % (low, high))
    sig = os.path.join(HERE, 'sig_rose_64.sig')
    if check:
        expected = {
            sig: [stream],
            os.path.join(HERE, '..', 'signature_test.cpp'):
                [b'signature.Sum, %d.0f' % total, b'signature.SumSq, %d.0' % squares],
            os.path.join(HERE, '..', 'gradienthash_test.cpp'):
                [b'hash.Low, 0x%016XULL' % low, b'hash.High, 0x%016XULL' % high],
        }
        same = True
        for path, parts in expected.items():
            text = open(path, 'rb').read()
            found = text == parts[0] if path == sig else all(part in text for part in parts)
            print(os.path.basename(path) + (' matches' if found else ' differs'))
            same = same and found
        return 0 if same else 1
    open(sig, 'wb').write(stream)
    return 0


if __name__ == '__main__':
    sys.exit(main())
