// The program's own help pages, written out for the browser.
#include "ui/helppages.h"

#include "platform/xdgfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString HelpPageName(int context)
{
    // The main window's context opens the contents page; the pages link to each other, and a
    // context without a page of its own opens the contents too.
    struct TContextPage
    {
        int Context;
        const char* Page;
    };
    static constexpr TContextPage Pages[] = {{1000, "index.html"}, {1001, "scanning.html"}};
    for (const TContextPage& entry : Pages)
        if (entry.Context == context)
            return QString::fromLatin1(entry.Page);
    return QStringLiteral("index.html");
}

QUrl HelpPageUrl(int context)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty() || XdgFolder(TXdgFolder::Cache).isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/help/");
    if (!QDir().mkpath(folder))
        return {};
    // Written every time, so that an updated program never shows the pages of an older one.
    QDirIterator pages(QStringLiteral(":/help"), QDir::Files);
    while (pages.hasNext()) {
        const QString source = pages.next();
        QFile in(source);
        QSaveFile out(folder + QFileInfo(source).fileName());
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return {};
        out.write(in.readAll());
        if (!out.commit())
            return {};
    }
    const QString page = folder + HelpPageName(context);
    return QFile::exists(page) ? QUrl::fromLocalFile(page) : QUrl();
}
