// The product's pages on the web.
#include "core/webpages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

namespace {
const QString ProductPages = QStringLiteral("https://www.quorvane.com/orvalis/");
} // namespace

QString AboutWebPageAddress()
{
    return ProductPages + QStringLiteral("about.html");
}

QString SupportWebPageAddress()
{
    return ProductPages + QStringLiteral("support.html");
}

QString FaqWebPageAddress()
{
    return ProductPages + QStringLiteral("faq.html");
}

QString DownloadWebPageAddress()
{
    return ProductPages + QStringLiteral("download.html");
}

bool OpenAboutWebPage()
{
    // Without the window system (a headless run) Qt cannot hand a URL to the desktop, so
    // the desktop's opener is asked directly.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QDesktopServices::openUrl(QUrl(AboutWebPageAddress()));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {AboutWebPageAddress()});
}
