// The current project and the writer of its file: scrambled one-line XML behind a byte count.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <functional>

class TPyxFinder;

// Lives on the UI thread; Save reads Finder's results, so it runs only while no scan does.
class TProject
{
public:
    bool Modified = true;
    QString FileName = QStringLiteral("untitled.kelda");
    // Empty: scans use no signature cache.
    QString CacheName;

    // Writes the whole file, replacing an old one only once the new one is complete. On false
    // errorText says why. Modified is left as it is.
    bool Save(QString& errorText);
    // Takes fileName as FileName only when the file was written.
    bool SaveAs(const QString& fileName, QString& errorText);

    // Tests only: called by Save after each piece of the file is written, with the bytes
    // written so far, before the file takes the project's name; a kill test holds the
    // process there.
    static inline std::function<void(qint64 written)> SaveProgressHook;
};

// The bytes of a project file for finder's results and cacheName.
QByteArray ProjectFileBytes(const TPyxFinder& finder, const QString& cacheName);

// The one-line XML before scrambling.
QString ProjectXml(const TPyxFinder& finder, const QString& cacheName);

// ScramblePrefix + text with the keys applied; also undoes itself on the part after the prefix.
QString ScrambleText(const QString& text);

// "&", "<", ">" and the double quote as entities; characters XML 1.0 cannot carry as character
// references; the text ends at its first NUL.
QString EncodeEntities(const QString& text);

// General format, up to 15 significant digits, no trailing zeros, exponent form below 0.00001.
QString FloatToStrWithSeparator(double value, QChar decimalSeparator);
