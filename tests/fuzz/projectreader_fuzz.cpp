// The project-file reader on damaged files. The first byte chooses the form: 0 takes the
// rest as the file's bytes as they are; any other value takes the rest as the XML inside,
// which is then scrambled and given its length field the way a saved file is, so that the
// fuzzer's changes reach the XML parser and the element readers.
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "fuzzsupport.h"

namespace {

QByteArray AsProjectFile(const QByteArray& xml)
{
    const QByteArray text = ScrambleText(QString::fromUtf8(xml)).toUtf8();
    QByteArray bytes(4, '\0');
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<char>((n >> (8 * k)) & 0xFF);
    return bytes + text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::Bytes(data + 1, size - 1);
    const QByteArray file = data[0] == 0 ? rest : AsProjectFile(rest);
    TPyxFinder finder;
    TProject project;
    QString error;
    LoadProjectBytes(file, QStringLiteral("fuzz.kelda"), finder, project, error);
    return 0;
}
