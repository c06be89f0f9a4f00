// Lists the image files that a Lightroom catalog holds.
#include "core/lightroomcatalog.h"

#include "platform/sqlitedatabase.h"

#include <QFileInfo>

namespace {
// Fixed text: the statement takes no outside input.
const QString CatalogQuery = QStringLiteral(
    "SELECT rf.absolutePath || fo.pathFromRoot || fi.baseName || '.' || fi.extension as fullName, "
    "ai.touchCount as touchCount\r\n"
    "from AgLibraryFile fi\r\n"
    "join AgLibraryFolder fo on fi.folder = fo.id_local\r\n"
    "join AgLibraryRootFolder rf on fo.rootFolder = rf.id_local\r\n"
    "join Adobe_images ai on fi.id_local = ai.rootFile\r\n"
    "order by 1");

QString messageFor(const TSqliteQueryResult& result)
{
    if (result.Status == ssBusy)
        return QStringLiteral(
            "Error opening database.\r\nThe database is in use - locked. Stop Lightroom and retry.");
    return QStringLiteral("Error reading database.\r\n") + result.ErrorText;
}
} // namespace

bool ReadLightroomCatalog(const QString& fileName, QStringList& list, QString& errorText)
{
    errorText.clear();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    TSqliteDatabase database;
    TSqliteQueryResult result = database.OpenReadOnly(fileName);
    QStringList names;
    if (result.Status == ssOk)
        result = database.ListTextColumn(CatalogQuery, QStringLiteral("fullName"), names);
    database.Close();
    if (result.Status != ssOk) {
        errorText = messageFor(result);
        return false;
    }
    // The catalog's paths already use "/", as every path of the program does.
    list = names;
    return true;
}
