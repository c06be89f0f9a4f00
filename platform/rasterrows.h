// What the readers of the simple raster formats share (BMP, TGA, PCX, PSD, WBMP): bounds-checked
// reads of the file in memory, ImageMagick's conversions of samples to 8 bits (so that a picture
// read here has the very pixels ImageMagick gives for the same file), and the picture that rows
// are box-averaged into as they are decoded, so a large picture never sits in memory whole.
#pragma once

#include "platform/decoder.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Reads of little- and big-endian numbers; a read that does not lie wholly inside the data
// gives 0, so a caller checks Holds() for what it must not take as 0.
class TFileBytes
{
public:
    explicit TFileBytes(TBytes data) : m_data(data) {}
    std::size_t Size() const { return m_data.size(); }
    // count bytes from at lie inside the data.
    bool Holds(std::uint64_t at, std::uint64_t count) const
    {
        return at <= m_data.size() && count <= m_data.size() - at;
    }
    // The bytes from at; only where Holds(at, count) said so for the count used.
    const std::uint8_t* At(std::size_t at) const
    {
        return reinterpret_cast<const std::uint8_t*>(m_data.data()) + at;
    }
    std::uint32_t U8(std::size_t at) const { return Holds(at, 1) ? At(at)[0] : 0; }
    std::uint32_t Le16(std::size_t at) const
    {
        return Holds(at, 2) ? At(at)[0] | std::uint32_t(At(at)[1]) << 8 : 0;
    }
    std::uint32_t Le32(std::size_t at) const { return Holds(at, 4) ? Le16(at) | Le16(at + 2) << 16 : 0; }
    std::uint32_t Be16(std::size_t at) const
    {
        return Holds(at, 2) ? std::uint32_t(At(at)[0]) << 8 | At(at)[1] : 0;
    }
    std::uint32_t Be32(std::size_t at) const { return Holds(at, 4) ? Be16(at) << 16 | Be16(at + 2) : 0; }
    std::uint64_t Be64(std::size_t at) const
    {
        return Holds(at, 8) ? std::uint64_t(Be32(at)) << 32 | Be32(at + 4) : 0;
    }

private:
    TBytes m_data;
};

// What a reader makes of a file's header.
enum THeaderRead
{
    hrOk,
    hrDamaged,
    hrHandOver, // a variant this reader leaves to the next decoder
};

// A reader's header read (READ, of the format FORMAT) as the loader's header read takes it: the
// header, or none with the reason in error.
template <class THeader>
std::optional<THeader> ReadRasterHeader(TBytes data,
                                        THeaderRead (*read)(const TFileBytes&, THeader*, QString*),
                                        const char* format, QString* error)
{
    const TFileBytes file(data);
    THeader header;
    QString message;
    const THeaderRead result = read(file, &header, &message);
    if (result == hrOk)
        return header;
    if (error)
        *error = result == hrHandOver
                     ? QStringLiteral("a %1 variant read by the next decoder").arg(QLatin1String(format))
                     : message;
    return std::nullopt;
}

// The result of a decode that leaves the file to the next decoder.
TDecodeResult HandOverToNextDecoder();

// The decode result of a header read that was not hrOk: handed to the next decoder, or damaged.
TDecodeResult HeaderReadFailure(THeaderRead read, const QString& error);

// ImageMagick keeps samples as 16-bit quanta: an 8-bit sample v is v * 257, and a quantum goes
// back to 8 bits by rounding to the nearest of those.
inline std::uint8_t QuantumToChar(std::uint32_t quantum)
{
    return std::uint8_t(((quantum + 128) - ((quantum + 128) >> 8)) >> 8);
}

// A colour quantum of a pixel with the alpha quantum alpha, flattened on white to 8 bits, as
// the ImageMagick decoder flattens transparency.
std::uint8_t OverWhite(std::uint32_t quantum, std::uint32_t alpha);

// An RGB pixel of quanta to 8 bits, into out[0..2].
inline void QuantaToRgb(std::uint8_t* out, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    out[0] = QuantumToChar(red);
    out[1] = QuantumToChar(green);
    out[2] = QuantumToChar(blue);
}

// The same for a pixel with the alpha quantum alpha, flattened on white.
inline void QuantaOverWhite(std::uint8_t* out, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                            std::uint32_t alpha)
{
    out[0] = OverWhite(red, alpha);
    out[1] = OverWhite(green, alpha);
    out[2] = OverWhite(blue, alpha);
}

// The picture a decode delivers: the full size, or the request's reduction by whole blocks of
// pixels with the same arithmetic as ShrinkToCover. Rows come one at a time in the order the
// file stores them, top down or bottom up, every row exactly once.
class TPictureRows
{
public:
    // Makes the picture for a width x height file; false (and error) when the size is refused
    // or memory is short.
    bool Start(int width, int height, const TDecodeRequest& request, QString* error);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Where the RGB888 pixels of row y (0 at the top) go, width pixels; nullptr when the
    // reduction leaves that row out (the decoder may then skip converting it).
    std::uint8_t* Row(int y);
    // Row y is filled.
    void Done(int y);
    // The picture, once every row was given.
    QImage Take() { return std::move(m_picture); }
    // The decode's result once every row was given: the picture and the file's full size.
    TDecodeResult Result();

private:
    int m_width = 0;
    int m_height = 0;
    int m_factor = 1;
    int m_outWidth = 0;
    int m_outHeight = 0;
    int m_rowsInBlock = 0;
    QImage m_picture;
    std::vector<std::uint8_t> m_row;
    std::vector<std::uint64_t> m_sums;
};
