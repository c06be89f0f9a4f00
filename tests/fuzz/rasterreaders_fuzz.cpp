// The readers of BMP, TGA, PCX, PSD and WBMP on their own: the first byte picks the reader and
// whether the picture is reduced while it is read; the rest is the file. Each reader checks
// every length, offset and size against the data; a picture it returns has the size it
// reports, reduced as asked.
#include "fuzzsupport.h"
#include "platform/decoder.h"

#include <array>
#include <cstdlib>

namespace {

struct TReader
{
    const TDecoder* Decoder;
    const char* Suffix;
};
const std::array<TReader, 5> Readers = {{{&BmpDecoder, ".bmp"},
                                         {&TgaDecoder, ".tga"},
                                         {&PcxDecoder, ".pcx"},
                                         {&PsdDecoder, ".psd"},
                                         {&WbmpDecoder, ".wbmp"}}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    InitImaging();
    SetDecodeTimeLimit(10000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const TReader& reader = Readers[data[0] % Readers.size()];
    const TBytes file = fuzz::Span(data + 1, size - 1);
    const QString suffix = QString::fromLatin1(reader.Suffix);
    QString error;
    reader.Decoder->ReadHeader(file, suffix, &error);
    TDecodeRequest request;
    request.Suffix = suffix;
    request.Width = (data[0] & 0x80) ? 0 : 16;
    request.Height = request.Width;
    const TDecodeResult result = reader.Decoder->Decode(file, request);
    if (result.Ok) {
        const QSize full = result.FullSize;
        const int factor = CoverShrinkFactor(full.width(), full.height(), request.Width, request.Height);
        if (result.Image.format() != QImage::Format_RGB888 ||
            result.Image.size() != QSize(full.width() / factor, full.height() / factor))
            std::abort();
    } else if (!result.NotThisFormat && result.Error.isEmpty()) {
        std::abort();
    }
    return 0;
}
