// The shared parts of the simple raster readers: flattening on white and the reduced picture.
#include "platform/rasterrows.h"

#include <algorithm>
#include <cstring>

// Flattens samples on white and gathers decoded rows into a picture, at full size or averaged over
// blocks of m_factor by m_factor pixels. Start must succeed first; for each row the decoder then
// fills the buffer Row gives and calls Done with the same y, and Result comes last because it
// moves the picture out. In a reduction the rows share one buffer and add up in m_sums until a
// block is complete.
std::uint8_t OverWhite(std::uint32_t quantum, std::uint32_t alpha)
{
    const double share = double(alpha) / 65535.0;
    // Black (0) at alpha 32768 gives 32767, which QuantumToChar turns into 127.
    const double value = share * double(quantum) + (1.0 - share) * 65535.0;
    if (value <= 0.0)
        return 0;
    if (value >= 65535.0)
        return 255;
    return QuantumToChar(std::uint32_t(value + 0.5));
}

bool TPictureRows::Start(int width, int height, const TDecodeRequest& request, QString* error)
{
    if (!CheckClaimedSize(width, height, error))
        return false;
    m_width = width;
    m_height = height;
    m_factor = CoverShrinkFactor(width, height, request.Width, request.Height);
    m_outWidth = width / m_factor;
    m_outHeight = height / m_factor;
    m_rowsInBlock = 0;
    m_picture = NewRgbImage(m_outWidth, m_outHeight, error);
    if (m_picture.isNull())
        return false;
    if (m_factor > 1) {
        m_row.assign(std::size_t(width) * 3, 0);
        m_sums.assign(std::size_t(m_outWidth) * 3, 0);
    }
    return true;
}

std::uint8_t* TPictureRows::Row(int y)
{
    if (m_factor == 1)
        return m_picture.scanLine(y);
    // Rows that fill no whole block are dropped: height 10 at factor 3 keeps rows 0 to 8, and row
    // 9 gets nullptr.
    if (y >= m_outHeight * m_factor)
        return nullptr;
    return m_row.data();
}

void TPictureRows::Done(int y)
{
    if (m_factor == 1 || y >= m_outHeight * m_factor)
        return;
    const int factor = m_factor;
    AddRowBlockSums(m_row.data(), m_outWidth, factor, m_sums.data());
    // Rows come in storage order, so the rows of one block come one after the other.
    if (++m_rowsInBlock < factor)
        return;
    m_rowsInBlock = 0;
    const std::uint64_t area = std::uint64_t(factor) * std::uint64_t(factor);
    // Each row of a block gives the same y / factor, so bottom-up files work too.
    std::uint8_t* out = m_picture.scanLine(y / factor);
    // Adding half the area rounds to nearest: a sum of 10 over 4 pixels gives 3.
    for (std::size_t i = 0; i < m_sums.size(); ++i)
        out[i] = std::uint8_t((m_sums[i] + area / 2) / area);
    std::fill(m_sums.begin(), m_sums.end(), 0);
}

TDecodeResult HandOverToNextDecoder()
{
    TDecodeResult result;
    result.NotThisFormat = true;
    return result;
}

TDecodeResult HeaderReadFailure(THeaderRead read, const QString& error)
{
    return read == hrHandOver ? HandOverToNextDecoder() : DecodeFailure(error);
}

TDecodeResult TPictureRows::Result()
{
    TDecodeResult result;
    result.Image = Take();
    result.FullSize = QSize(m_width, m_height);
    result.Ok = true;
    return result;
}
