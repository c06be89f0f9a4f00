// The EMF decoder: our record walk checks every record's size before the converter, which
// trusts them, sees the file.
#include "fuzzsupport.h"
#include "platform/decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    InitImaging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TBytes file = fuzz::Span(data, size);
    QString error;
    if (!EmfDecoder.Sniff(file) || !EmfDecoder.ReadHeader(file, QStringLiteral(".emf"), &error))
        return 0;
    TDecodeRequest request;
    request.Width = 64;
    request.Height = 64;
    request.Suffix = QStringLiteral(".emf");
    EmfDecoder.Decode(file, request);
    return 0;
}
