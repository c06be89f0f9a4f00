// The program file's version text.
#include "core/versiontext.h"

#include <QStringList>

// Checks the version text set by the build and falls back as a whole unless it has exactly four
// numbers of at most 65535.
QString FileVersionText()
{
    const QString fallback = QStringLiteral("1.0.0.0");
#ifdef NIMBREL_VERSION_TEXT
    const QString built = QStringLiteral(NIMBREL_VERSION_TEXT);
    const QStringList parts = built.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return fallback;
    QStringList normalised;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > 0xFFFF)
            return fallback;
        normalised << QString::number(value);
    }
    return normalised.join(QLatin1Char('.'));
#else
    return fallback;
#endif
}
