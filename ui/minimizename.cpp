// Shortening a full file name to a width.
#include "ui/minimizename.h"

#include <QFontMetrics>
#include <QStringList>

// Shortens a path by dropping leading folders one at a time and measuring each result with the
// caller's function, so it works without a font.
QString MinimizeName(const QString& fullName, const std::function<int(const QString&)>& width, int maxWidth)
{
    if (width(fullName) <= maxWidth)
        return fullName;
    const int slash = fullName.lastIndexOf(QLatin1Char('/'));
    // A name without folders has nothing to drop and is returned even when too wide.
    if (slash < 0)
        return fullName;
    const QString fileName = fullName.mid(slash + 1);
    const bool rooted = fullName.startsWith(QLatin1Char('/'));
    QStringList folders = fullName.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString root = rooted ? QStringLiteral("/") : QString();
    QString text;
    while (!folders.isEmpty()) {
        // For "/a/b/c.jpg" the rounds try "/.../b/c.jpg" and "/.../c.jpg"; if both are too wide,
        // ".../c.jpg" is returned unmeasured.
        folders.removeFirst();
        text = root + QStringLiteral(".../") +
               (folders.isEmpty() ? QString() : folders.join(QLatin1Char('/')) + QLatin1Char('/')) + fileName;
        if (width(text) <= maxWidth)
            return text;
    }
    return QStringLiteral(".../") + fileName;
}

// Measures with the font's horizontal advance.
QString MinimizeName(const QString& fullName, const QFontMetrics& metrics, int maxWidth)
{
    return MinimizeName(
        fullName, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, maxWidth);
}
