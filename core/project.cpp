// The current project and the writer of its file: scrambled one-line XML behind a byte count.
#include "core/project.h"

#include "core/apptexts.h"
#include "core/filetimehelper.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The window is kept responsive while a large result is written.
constexpr int ImagesBetweenEventPasses = 10000;

// The ranges leave out 0xD800 to 0xDFFF, so half of a surrogate pair standing alone fails here, as
// do 0xFFFE, 0xFFFF and the control characters other than tab, LF and CR.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// 0x1F becomes "&#x1F;". The digits are upper case but the "x" stays small, because the reader
// recognises the hexadecimal form by "#x".
QString CharacterReference(char32_t c)
{
    return QStringLiteral("&#x") + QString::number(c, 16).toUpper() + QLatin1Char(';');
}

// Does nothing without an application object or on another thread than its own. Event handlers run
// here in the middle of ProjectXml's walk over the groups, so they must not change Groups or the
// images while a save is under way.
void ProcessPendingEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

// The attribute names must match those ImageFromElement looks up in the reader: one that is
// missing there counts as 0, except FN, without which the whole load fails.
void AppendImage(QString& xml, const TPyxImage& image)
{
    auto attribute = [&xml](const char* name, const QString& value) {
        xml += QLatin1String(name);
        xml += QStringLiteral("=\"");
        xml += value;
        xml += QStringLiteral("\" ");
    };
    xml += QStringLiteral("<I ");
    attribute("FS", QString::number(image.FileSize));
    attribute("W", QString::number(image.Width));
    attribute("H", QString::number(image.Height));
    attribute("FN", EncodeEntities(image.FullName()));
    attribute("C", QString::number(image.CheckState));
    // The separator is fixed to "." because the reader parses it so in every locale. Fifteen
    // digits are more than a float needs to come back unchanged: 0.1f is written as
    // 0.100000001490116.
    attribute("S", FloatToStrWithSeparator(static_cast<double>(image.Similarity), QLatin1Char('.')));
    attribute("CFD64", TFileTimeHelper::ToString(image.CreationTime));
    attribute("FD64", TFileTimeHelper::ToString(image.LastWriteTime));
    attribute("AFD64", TFileTimeHelper::ToString(image.LastAccessTime));
    xml += QStringLiteral("/>");
}

} // namespace

QString EncodeEntities(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        char32_t c = ch.unicode();
        if (c == 0)
            break;
        // A complete pair is a character from 0x10000 up, which XML allows, so both halves are
        // copied as they are. Without this step each half would reach IsXmlChar alone and be
        // written as a reference.
        if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            result += ch;
            result += text.at(++i);
            continue;
        }
        // The apostrophe needs no entity, since the writer puts attribute values in double quotes.
        switch (c) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        case '"':
            result += QStringLiteral("&quot;");
            break;
        default:
            // Tab, CR and LF are XML characters, but would break the one-line form and turn into
            // blanks inside an attribute, so they are written as references like the rest.
            if (c < 0x20 || !IsXmlChar(c))
                result += CharacterReference(c);
            else
                result += ch;
        }
    }
    return result;
}

QString FloatToStrWithSeparator(double value, QChar decimalSeparator)
{
    // Minus zero equals 0.0 as well, so it is written without a sign.
    if (value == 0.0)
        return QStringLiteral("0");
    // NaN and the infinities must leave before the layout below: their printed form has no
    // exponent part, and the search for "e" would find nothing.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    // Fifteen significant digits, rounded once, then laid out by hand.
    char buffer[64];
    // One digit before the point and fourteen after it: 1234.5 gives "1.23450000000000e+03", from
    // which come the exponent 3 and, once trailing zeros are cut, the digits "12345".
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const char* e = std::strchr(buffer, 'e');
    int exponent = std::atoi(e + 1);
    QString digits;
    // Taking digits alone also drops the decimal point, whatever character the C locale uses for
    // it.
    for (const char* p = buffer; p != e; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += QLatin1Char(*p);
    }
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString result = value < 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::fabs(value);
    // The exponent is the one after rounding, so 999999999999999.9 becomes "1E15". On the small
    // side 0.00001234 keeps the plain form, while 0.000001234 becomes "1.234E-6".
    if (magnitude < 0.00001 || exponent >= 15) {
        result += digits.at(0);
        if (digits.size() > 1)
            result += decimalSeparator + digits.mid(1);
        result += QLatin1Char('E') + QString::number(exponent);
        return result;
    }
    if (exponent < 0) {
        // For 0.00125 the exponent is -3 and the digits are "125", so two zeros go between the
        // separator and the digits.
        result +=
            QLatin1Char('0') + QString(decimalSeparator) + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        // A whole number gets back the zeros cut above: 1200 has the digits "12" and the exponent
        // 3, so two zeros are added.
        result += digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        result += digits.left(exponent + 1) + decimalSeparator + digits.mid(exponent + 1);
    }
    return result;
}

// The keys are cut to eight bits, so XOR leaves the high byte of each UTF-16 unit alone. Surrogate
// pairs therefore stay pairs, and the later conversion to UTF-8 loses nothing. Undoing it needs
// the same positions, so the text passed in must begin right after the prefix.
QString ScrambleText(const QString& text)
{
    QString result = ScramblePrefix;
    result.reserve(ScramblePrefix.size() + text.size());
    const char16_t key1 = static_cast<char16_t>(ScrambleKey1 & 0xFF);
    const char16_t key2 = static_cast<char16_t>(ScrambleKey2 & 0xFF);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Positions count from 1: the first character is odd and takes the first key.
        const char16_t key = (i % 2 == 0) ? key1 : key2;
        result += QChar(static_cast<char16_t>(text.at(i).unicode() ^ key));
    }
    return result;
}

// An image is written once for each group it stands in, and the reader merges the copies again by
// full name. Images in no group are not written.
QString ProjectXml(const TPyxFinder& finder, const QString& cacheName)
{
    QString xml;
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    xml += QStringLiteral("<Project>");
    xml += QStringLiteral("<CacheName>") + EncodeEntities(cacheName) + QStringLiteral("</CacheName>");
    int written = 0;
    for (const auto& group : finder.Groups) {
        xml += QStringLiteral("<G ID=\"") + QString::number(group->ID) + QStringLiteral("\">");
        for (const TPyxImage* image : *group) {
            AppendImage(xml, *image);
            if (++written % ImagesBetweenEventPasses == 0)
                ProcessPendingEvents();
        }
        xml += QStringLiteral("</G>");
    }
    xml += QStringLiteral("<Folders>");
    for (const TFolderEntry& folder : finder.Folders) {
        // Flags are written as a signed number because the reader checks for the signed 32-bit
        // range: 0x80000000 goes out as -2147483648 and is cast back on loading.
        xml += QStringLiteral("<Folder V=\"") + QString::number(static_cast<std::int32_t>(folder.Flags)) +
               QStringLiteral("\">") + EncodeEntities(folder.Path) + QStringLiteral("</Folder>");
    }
    xml += QStringLiteral("</Folders>");
    xml += QStringLiteral("<SearchImages>");
    for (const QString& name : finder.SearchImages)
        xml += QStringLiteral("<SearchImage>") + EncodeEntities(name) + QStringLiteral("</SearchImage>");
    xml += QStringLiteral("</SearchImages>");
    xml += QStringLiteral("</Project>");
    return xml;
}

QByteArray ProjectFileBytes(const TPyxFinder& finder, const QString& cacheName)
{
    const QByteArray text = ScrambleText(ProjectXml(finder, cacheName)).toUtf8();
    // Counts UTF-8 bytes, not characters, and includes the prefix but not these four bytes
    // themselves. The reader refuses the file unless the count matches exactly.
    const auto n = static_cast<std::uint32_t>(text.size());
    QByteArray bytes;
    bytes.reserve(text.size() + 4);
    // Lowest byte first: a length of 300 (0x12C) is stored as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((n >> shift) & 0xFF));
    bytes.append(text);
    return bytes;
}

bool TProject::Save(QString& errorText)
{
    errorText.clear();
    const TPyxFinder emptyEngine;
    const QByteArray bytes = ProjectFileBytes(Finder ? *Finder : emptyEngine, CacheName);
    // A crash or a full disk must never leave a damaged project behind: the new file replaces
    // the old one only once it is complete.
    QSaveFile file(FileName);
    bool written = file.open(QIODevice::WriteOnly);
    // In pieces, so that a test can stop the save in the middle of the file.
    constexpr qint64 PieceSize = 1 << 20;
    for (qint64 at = 0; written && at < bytes.size(); at += PieceSize) {
        const qint64 piece = std::min(PieceSize, qint64(bytes.size()) - at);
        written = file.write(bytes.constData() + at, piece) == piece;
        if (written && SaveProgressHook)
            SaveProgressHook(at + piece);
    }
    if (!written || !file.commit()) {
        errorText =
            QStringLiteral("Error while saving ") + FileName + QStringLiteral("\r\n") + file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool TProject::SaveAs(const QString& fileName, QString& errorText)
{
    // A file that could not be written must not become the project's name: the next Save
    // would go there, and the caption would name a file that does not hold the results.
    const QString previous = FileName;
    // Save takes its target from FileName, so the new name has to be in place before the call.
    FileName = fileName;
    if (Save(errorText))
        return true;
    FileName = previous;
    return false;
}
