// Folder trees of real files for the walk and scan tests, built in a temporary folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A temporary folder whose paths are given relative to it; Path() ends with "/". The root
// is resolved, so the paths the walk reports are the ones the tests build.
class TScanTree
{
public:
    TScanTree() : m_dir(QDir::tempPath() + QStringLiteral("/nimbrel-scan-XXXXXX"))
    {
        m_root = QFileInfo(m_dir.path()).canonicalFilePath() + QLatin1Char('/');
    }

    bool IsValid() const { return m_dir.isValid(); }
    QString Path(const QString& relative = QString()) const { return m_root + relative; }

    void Dir(const QString& relative) const { QDir().mkpath(Path(relative)); }

    void File(const QString& relative, const QByteArray& bytes = QByteArrayLiteral("x")) const
    {
        Dir(QFileInfo(relative).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write(bytes);
    }

    // A real image made by ImageMagick, e.g. Image("a/rose.jpg", {"rose:", "-flop"}). The
    // last argument is the output file.
    void Image(const QString& relative, QStringList arguments) const
    {
        Dir(QFileInfo(relative).path());
        arguments.append(Path(relative));
        QProcess convert;
        convert.start(QStringLiteral("convert"), arguments);
        ASSERT_TRUE(convert.waitForFinished(60000)) << relative.toStdString();
        ASSERT_EQ(convert.exitCode(), 0)
            << relative.toStdString() << ": " << convert.readAllStandardError().toStdString();
    }

    void Copy(const QString& from, const QString& to) const
    {
        Dir(QFileInfo(to).path());
        ASSERT_TRUE(QFile::copy(Path(from), Path(to))) << to.toStdString();
    }

    // A symbolic link at relative pointing to target (an absolute path, or one relative to the
    // link's folder, as given).
    void Link(const QString& target, const QString& relative) const
    {
        Dir(QFileInfo(relative).path());
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(Path(relative)).constData()),
            0)
            << relative.toStdString();
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};
