// The product's pages on the web.
#include "core/webpages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

QString AboutWebPageAddress()
{
    return QStringLiteral("https://www.quorvane.com/orvalis/about.html");
}

void OpenAboutWebPage()
{
    // Without the window system (a headless run) Qt cannot hand a URL to the desktop, so
    // the desktop's opener is asked directly.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QDesktopServices::openUrl(QUrl(AboutWebPageAddress()));
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {AboutWebPageAddress()});
}
