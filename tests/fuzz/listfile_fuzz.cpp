// The list-file reader of the command-line search on any bytes: the byte-order mark, the
// three line breaks and the quoting rules.
#include "core/commandline.h"
#include "fuzzsupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList lines = DecodeListBytes(fuzz::Bytes(data, size));
    for (const QString& line : lines) {
        // No line keeps a break inside it: that would join two file names into one.
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            std::abort();
        const QString unquoted = UnquoteListLine(line);
        if (unquoted.size() > line.size())
            std::abort();
    }
    return 0;
}
