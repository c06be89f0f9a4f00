// The program's own help pages, written out for the browser, and the opening of pages.
#include "ui/helppages.h"

#include "core/messageboxes.h"
#include "core/webpages.h"
#include "platform/xdgfolders.h"

#include <QDesktopServices>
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

QUrl HelpPageFileUrl(const QString& pageName)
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
    const QString page = folder + pageName;
    return QFile::exists(page) ? QUrl::fromLocalFile(page) : QUrl();
}

QUrl HelpPageUrl(int context)
{
    return HelpPageFileUrl(HelpPageName(context));
}

QString HelpPagesFailureText(const QUrl& page)
{
    if (page.isEmpty())
        return QStringLiteral(
            "The help pages cannot be opened: they could not be written to the cache folder.");
    return QStringLiteral("No program to open web pages was found.\r\nThe help page is %1")
        .arg(page.isLocalFile() ? page.toLocalFile() : page.toString());
}

QString WebPageFailureText(const QString& address)
{
    return QStringLiteral("No program to open web pages was found.\r\nThe web page is %1").arg(address);
}

QString MailFailureText()
{
    return QStringLiteral("No mail program was found.\r\nThe program can be downloaded from %1")
        .arg(DownloadWebPageAddress());
}

bool OpenHelpPageOrSay(const QUrl& page, QObject* owner)
{
    return OpenUrlOrSay(page, HelpPagesFailureText(page), owner);
}

bool OpenUrlOrSay(const QUrl& url, const QString& failureText, QObject* owner)
{
    if (url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url))
        return true;
    ErrorBox(failureText, owner);
    return false;
}

bool OpenWebPageOrSay(const QString& address, QObject* owner)
{
    return OpenUrlOrSay(QUrl(address, QUrl::StrictMode), WebPageFailureText(address), owner);
}
