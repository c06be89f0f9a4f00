// The list-file reader of the command-line search on any bytes: the byte-order mark, the
// three line breaks, the quoting rules, and the file reader that leaves out lines that are
// not valid UTF-8 by walking the bytes beside the decoded lines.
#include "core/commandline.h"
#include "fuzzsupport.h"

#include <QFile>

#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QStringList lines = DecodeListBytes(bytes);
    for (const QString& line : lines) {
        // No line keeps a break inside it: that would join two file names into one.
        Check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
        Check(UnquoteListLine(line).size() <= line.size());
    }

    const QString fileName = fuzz::WorkDir() + QStringLiteral("list.txt");
    {
        QFile file(fileName);
        Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    }
    QStringList skipped;
    const std::optional<QStringList> read = ReadListFile(fileName, &skipped);
    Check(read.has_value());
    const QStringList& kept = *read;
    // Every line is either kept, as decoded and in order, or reported as skipped.
    Check(kept.size() + skipped.size() == lines.size());
    qsizetype at = 0;
    for (const QString& line : kept) {
        while (at < lines.size() && lines.at(at) != line)
            ++at;
        Check(at < lines.size());
        ++at;
    }
    return 0;
}
