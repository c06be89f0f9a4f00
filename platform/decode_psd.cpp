// Photoshop PSD and PSB: the composite picture the file keeps beside its layers, read row by
// row from its planes: RGB and grey (duotone too) of 8 or 16 bits, 8-bit indexed, one-bit
// bitmap, plain or run-length (PackBits) encoded. The composite's colours are already flattened
// on white by Photoshop, so an alpha plane beside them is not applied again. Other modes (CMYK,
// Lab, multichannel, 32 bits), ZIP-compressed composites and files saved without a composite go
// to the next decoder.
#include "platform/decoder.h"
#include "platform/rasterrows.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<const char*, 2> Suffixes = {".psd", ".psb"};

// The values are the numbers stored in the header's mode field. TPsdHeader keeps the mode as a
// plain integer, so a number not listed here still fits and can be sorted out by ReadPsdHeader.
enum TPsdMode : std::uint32_t
{
    pmBitmap = 0,
    pmGrey = 1,
    pmIndexed = 2,
    pmRgb = 3,
    pmDuotone = 8,
};

// Filled by ReadPsdHeader for both ReadHeader and Decode. The fields are set before most of the
// checks run, so they describe a readable picture only after hrOk.
struct TPsdHeader
{
    bool Large = false; // PSB
    std::uint32_t Channels = 0;
    // The sides are unsigned 32-bit in the file; 64 bits hold them without turning large values
    // negative.
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::uint32_t Depth = 0;
    std::uint32_t Mode = 0;
};

bool Sniff(TBytes head)
{
    // The size test comes first because memcmp would otherwise read past the end of a short head.
    return head.size() >= 4 && std::memcmp(head.data(), "8BPS", 4) == 0;
}

// Sorts a file into three answers: hrDamaged with a message in error, hrHandOver with error left
// alone for a valid kind that this decoder does not read, and hrOk. The damage checks come first,
// so a broken header is reported as such and not passed on.
THeaderRead ReadPsdHeader(const TFileBytes& file, TPsdHeader* header, QString* error)
{
    // The fixed header is 26 bytes long, so this one test covers the field reads below, the last
    // of which ends at byte 25.
    if (!file.Holds(0, 26) || std::memcmp(file.At(0), "8BPS", 4) != 0) {
        *error = QStringLiteral("not a PSD file");
        return hrDamaged;
    }
    const std::uint32_t version = file.Be16(4);
    header->Large = version == 2;
    header->Channels = file.Be16(12);
    // Height is stored before width. Bytes 6 to 11 are not looked at.
    header->Height = file.Be32(14);
    header->Width = file.Be32(18);
    header->Depth = file.Be16(22);
    header->Mode = file.Be16(24);
    const std::uint32_t depth = header->Depth;
    const std::uint32_t mode = header->Mode;
    if (version != 1 && version != 2) {
        *error = QStringLiteral("PSD version %1 is not a known one").arg(version);
        return hrDamaged;
    }
    if (header->Channels < 1 || header->Channels > 56 ||
        (depth != 1 && depth != 8 && depth != 16 && depth != 32)) {
        *error = QStringLiteral("a PSD of %1 channels of %2 bits is not a known kind")
                     .arg(header->Channels)
                     .arg(depth);
        return hrDamaged;
    }
    // The limit of 30000 belongs to version 1; a version 2 file may go beyond it and is held back
    // in Decode by CheckClaimedSize.
    if (!header->Large && (header->Width > 30000 || header->Height > 30000)) {
        *error = QStringLiteral("a PSD is at most 30000 pixels a side; this one claims %1 x %2")
                     .arg(header->Width)
                     .arg(header->Height);
        return hrDamaged;
    }
    if (header->Width == 0 || header->Height == 0) {
        *error =
            QStringLiteral("the image declares no pixels (%1 x %2)").arg(header->Width).arg(header->Height);
        return hrDamaged;
    }
    // Separates impossible channel counts from those merely not handled here: an RGB file with 2
    // channels is damaged, while an indexed one with 2 passes this test and is handed over below.
    const std::uint32_t least = mode == pmRgb ? 3 : 1;
    if (header->Channels < least || (mode == pmIndexed && header->Channels > 3)) {
        *error = QStringLiteral("a PSD of mode %1 cannot have %2 channels").arg(mode).arg(header->Channels);
        return hrDamaged;
    }
    const bool readable =
        ((mode == pmRgb || mode == pmGrey || mode == pmDuotone) && (depth == 8 || depth == 16)) ||
        (mode == pmIndexed && depth == 8 && header->Channels == 1) ||
        (mode == pmBitmap && depth == 1 && header->Channels == 1);
    if (!readable)
        return hrHandOver;
    return hrOk;
}

std::optional<QSize> ReadHeader(TBytes data, const QString&, QString* error)
{
    const std::optional<TPsdHeader> read = ReadRasterHeader(data, ReadPsdHeader, "PSD", error);
    if (!read)
        return std::nullopt;
    const TPsdHeader& header = *read;
    return QSize(int(header.Width), int(header.Height));
}

// Whether the image resources say the file was saved without its composite (the version
// resource 0x0421 with its "has real merged data" byte 0).
bool SavedWithoutComposite(const TFileBytes& file, std::size_t at, std::size_t end)
{
    // The smallest block takes 12 bytes: signature 4, id 2, empty name 2, size 4. With fewer left
    // there is nothing more to read, and the file counts as having its composite.
    while (at + 12 <= end) {
        // A block without the signature means the walk has lost its place, so it stops and lets
        // the composite be tried.
        if (std::memcmp(file.At(at), "8BIM", 4) != 0)
            return false;
        const std::uint32_t id = file.Be16(at + 4);
        // A Pascal name padded to an even length, with its length byte.
        const std::size_t name = (file.U8(at + 6) | 1u) + 1;
        const std::size_t sizeAt = at + 6 + name;
        if (sizeAt + 4 > end)
            return false;
        const std::uint64_t size = file.Be32(sizeAt);
        const std::size_t dataAt = sizeAt + 4;
        // Compared by subtraction, which cannot wrap because the test above has put dataAt at or
        // before end.
        if (size > end - dataAt)
            return false;
        // The flag follows a four-byte version number, so the data must be at least 5 bytes long
        // to hold it.
        if (id == 0x0421 && size > 4 && file.U8(dataAt + 4) == 0)
            return true;
        // Block data is padded to an even length, but the stored size leaves the padding out: a
        // size of 5 moves on by 6.
        at = dataAt + std::size_t(size) + (size & 1);
    }
    return false;
}

// Unpacks one PackBits row of exactly out.size() bytes; false when the data does not make one.
bool UnpackRow(const std::uint8_t* p, std::size_t size, std::uint8_t* out, std::size_t count)
{
    std::size_t done = 0;
    std::size_t at = 0;
    // Stops as soon as the row is full; packed bytes left over after that are ignored.
    while (done < count) {
        if (at >= size)
            return false;
        const std::uint32_t code = p[at++];
        // 128 is a filler code that writes nothing and has no data byte.
        if (code == 128)
            continue;
        if (code > 128) {
            // A repeat: code 254 writes the next byte 3 times, and code 129 gives the longest run,
            // 128.
            const std::size_t n = 257 - code;
            if (at >= size || n > count - done)
                return false;
            std::memset(out + done, p[at++], n);
            done += n;
        } else {
            // A literal: code 2 copies the next 3 bytes. Both limits are tested before copying, so
            // neither the input nor the row is overrun.
            const std::size_t n = code + 1;
            if (n > size - at || n > count - done)
                return false;
            std::memcpy(out + done, p + at, n);
            at += n;
            done += n;
        }
    }
    return true;
}

// The sections before the composite have no fixed size, so the position is found by adding up
// their length fields in file order. Each length is checked against the file before it is added to
// at. Checks that can refuse the file early run before the picture is started.
TDecodeResult Decode(TBytes data, const TDecodeRequest& request)
{
    const TDecodeDeadline deadline;
    const TFileBytes file(data);
    TPsdHeader header;
    QString error;
    const THeaderRead read = ReadPsdHeader(file, &header, &error);
    if (read != hrOk)
        return HeaderReadFailure(read, error);
    // Must come before the casts to int below, as a PSB header can claim sides that do not fit
    // one.
    if (!CheckClaimedSize(header.Width, header.Height, &error))
        return DecodeFailure(error);
    const int width = int(header.Width);
    const int height = int(header.Height);

    // Colour mode data (the palette of an indexed picture), image resources, layers and masks,
    // then the composite.
    std::size_t at = 26;
    const std::uint64_t modeData = file.Be32(at);
    if (!file.Holds(at + 4, modeData))
        return DecodeFailure("the PSD colour data runs past the end of the file");
    std::array<std::uint8_t, 256 * 3> palette{};
    std::uint32_t colours = 0;
    if (header.Mode == pmIndexed) {
        // A palette may hold fewer than 256 colours: 300 bytes of colour data give 100.
        colours = std::uint32_t(std::min<std::uint64_t>(modeData / 3, 256));
        if (colours == 0)
            return DecodeFailure("the indexed PSD has no palette");
        const std::size_t planeAt = at + 4;
        const std::size_t plane = std::size_t(modeData / 3);
        // The palette is stored as all reds, then all greens, then all blues. With 768 bytes a
        // plane is 256 long, and colour 5 is taken from bytes 5, 261 and 517.
        for (std::uint32_t i = 0; i < colours; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                palette[i * 3 + c] = std::uint8_t(file.U8(planeAt + c * plane + i));
    }
    at += 4 + std::size_t(modeData);
    const std::uint64_t resources = file.Be32(at);
    if (!file.Holds(at + 4, resources))
        return DecodeFailure("the PSD image resources run past the end of the file");
    if (SavedWithoutComposite(file, at + 4, at + 4 + std::size_t(resources)))
        return HandOverToNextDecoder();
    at += 4 + std::size_t(resources);
    // The length of the layer section is 8 bytes wide in a PSB and 4 in a PSD.
    const std::uint64_t layers = header.Large ? file.Be64(at) : file.Be32(at);
    const std::size_t layersField = header.Large ? 8 : 4;
    // The second test asks for the two bytes of the compression field that follow the layers.
    if (!file.Holds(at + layersField, layers) || !file.Holds(at + layersField + layers, 2))
        return DecodeFailure("the PSD holds no composite picture");
    at += layersField + std::size_t(layers);
    const std::uint32_t compression = file.Be16(at);
    at += 2;
    if (compression > 1)
        return compression <= 3 ? HandOverToNextDecoder()
                                : DecodeFailure("the PSD composite's compression is not a known one");

    // Colour planes come first in the file, so further channels are left unread by taking only the
    // first 3 or 1.
    const std::uint32_t planes = header.Mode == pmRgb ? 3 : 1;
    // One-bit rows are padded to whole bytes: 10 pixels take 2 bytes. At 16 bits, 10 pixels take
    // 20.
    const std::size_t rowBytes =
        header.Depth == 1 ? (std::size_t(width) + 7) / 8 : std::size_t(width) * (header.Depth / 8);
    // Where each plane's next row starts, and for run-length data the table of row lengths.
    // Offsets are 64-bit: sums of row lengths a file claims may pass what a 32-bit size holds.
    std::array<std::uint64_t, 3> next{};
    std::uint64_t lengthsAt = 0;
    const std::uint64_t lengthBytes = header.Large ? 4 : 2;
    // The table lists the rows of plane 0 from top to bottom, then plane 1, and so on. With a
    // height of 100 in a PSD, row 5 of plane 1 is entry 105, at byte 210 of the table.
    const auto rowLength = [&](std::uint32_t plane, int y) -> std::uint64_t {
        const std::uint64_t entry =
            lengthsAt + (std::uint64_t(plane) * std::uint64_t(height) + std::uint64_t(y)) * lengthBytes;
        return header.Large ? file.Be32(std::size_t(entry)) : file.Be16(std::size_t(entry));
    };
    if (compression == 0) {
        for (std::uint32_t c = 0; c < planes; ++c)
            next[c] = at + std::uint64_t(c) * std::uint64_t(height) * rowBytes;
        if (!file.Holds(at, std::uint64_t(planes) * std::uint64_t(height) * rowBytes))
            return DecodeFailure("the PSD holds fewer pixels than it declares");
    } else {
        lengthsAt = at;
        // The table covers all channels of the file, including those not read. Using planes here
        // would put the start of the packed data inside the table.
        const std::uint64_t table = std::uint64_t(header.Channels) * std::uint64_t(height) * lengthBytes;
        if (!file.Holds(at, table))
            return DecodeFailure("the PSD's table of row lengths is cut short");
        std::uint64_t start = at + table;
        // Checked before the picture is made: PackBits takes at least two bytes for 128.
        const std::uint64_t least = (rowBytes + 127) / 128 * 2;
        // Rows have no fixed packed size, so the start of a plane is known only after adding up
        // the lengths of the planes before it.
        for (std::uint32_t c = 0; c < planes; ++c) {
            next[c] = start;
            for (int y = 0; y < height; ++y) {
                const std::uint64_t length = rowLength(c, y);
                if (length < least)
                    return DecodeFailure("a run-length row of the PSD does not make a row of the picture");
                start += length;
            }
        }
        if (start > file.Size())
            return DecodeFailure("the PSD holds fewer pixels than it declares");
    }

    TPictureRows picture;
    if (!picture.Start(width, height, request, &error))
        return DecodeFailure(error);
    // One row of each plane side by side, reused for every y, since the planes lie far apart in
    // the file while the picture wants its samples together.
    std::vector<std::uint8_t> rows(rowBytes * planes);
    for (int y = 0; y < height; ++y) {
        if (deadline.Passed())
            return DecodeTimedOut();
        std::uint8_t* out = picture.Row(y);
        for (std::uint32_t c = 0; c < planes; ++c) {
            std::uint8_t* row = rows.data() + std::size_t(c) * rowBytes;
            const std::uint64_t length = compression == 0 ? rowBytes : rowLength(c, y);
            if (!file.Holds(next[c], length))
                return DecodeFailure("the PSD holds fewer pixels than it declares");
            if (out) {
                const std::uint8_t* packed = file.At(std::size_t(next[c]));
                if (compression == 0)
                    std::memcpy(row, packed, rowBytes);
                else if (!UnpackRow(packed, std::size_t(length), row, rowBytes))
                    return DecodeFailure("a run-length row of the PSD does not make a row of the picture");
            }
            // Moves on even when the row was not wanted and nothing was unpacked, or the following
            // rows would be read from the wrong place.
            next[c] += length;
        }
        if (!out)
            continue;
        const std::uint8_t* r = rows.data();
        // With a single plane all three pointers share it, which turns grey and duotone samples
        // into equal red, green and blue.
        const std::uint8_t* g = header.Mode == pmRgb ? r + rowBytes : r;
        const std::uint8_t* b = header.Mode == pmRgb ? r + 2 * rowBytes : r;
        if (header.Mode == pmBitmap) {
            // The leftmost pixel is the highest bit, and a set bit is black: pixel 10 is bit 5 of
            // byte 1.
            for (int x = 0; x < width; ++x)
                std::memset(out + std::size_t(x) * 3, (r[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255, 3);
        } else if (header.Mode == pmIndexed) {
            for (int x = 0; x < width; ++x) {
                // An index past the end of a short palette falls back to colour 0.
                const std::uint32_t index = r[x] < colours ? r[x] : 0;
                std::memcpy(out + std::size_t(x) * 3, palette.data() + std::size_t(index) * 3, 3);
            }
        } else if (header.Depth == 16) {
            // Samples are stored high byte first, two bytes each.
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(x) * 2;
                std::uint8_t* o = out + std::size_t(x) * 3;
                o[0] = QuantumToChar(std::uint32_t(r[i]) << 8 | r[i + 1]);
                o[1] = QuantumToChar(std::uint32_t(g[i]) << 8 | g[i + 1]);
                o[2] = QuantumToChar(std::uint32_t(b[i]) << 8 | b[i + 1]);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* o = out + std::size_t(x) * 3;
                o[0] = r[x];
                o[1] = g[x];
                o[2] = b[x];
            }
        }
        picture.Done(y);
    }
    return picture.Result();
}

} // namespace

const TDecoder PsdDecoder = {"psd", Suffixes, Sniff, ReadHeader, Decode};
