/*
 * Finds the HTML page of a help context on disk and opens it. ShowHelpContext asks HelpPageFile
 * for the path, which tries the folders from helpFolders in order and takes the first that holds
 * the page.
 */
#include "ui/helpcontext.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

QStringList helpFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return {
        program + QStringLiteral("/help/"),
        program + QStringLiteral("/resources/help/"),
        program + QStringLiteral("/../share/nimbrel/help/"),
#ifdef NIMBREL_SOURCE_DIR
        QStringLiteral(NIMBREL_SOURCE_DIR "/resources/help/"),
#endif
    };
}

} // namespace

QString HelpPageFile(int context)
{
    const QString name = QString::number(context) + QStringLiteral(".html");
    for (const QString& folder : helpFolders()) {
        const QFileInfo page(folder + name);
        if (page.isFile())
            return page.absoluteFilePath();
    }
    return {};
}

// A context without a page is looked up once more as MainHelpContext, so false means that the main
// page is absent too or that the desktop could not open it.
bool ShowHelpContext(int context)
{
    QString page = HelpPageFile(context);
    if (page.isEmpty())
        page = HelpPageFile(MainHelpContext);
    if (page.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}
