// Program-wide texts and flags.
#include "core/apptexts.h"

#include "core/versiontext.h"
#include "platform/systemcontrol.h"

namespace {
QString composedTitle()
{
    QString title = QStringLiteral("Orvalis") + QLatin1Char(' ') + FileVersionText();
    if (!Is32BitBuild())
        title += QStringLiteral(" (64-bit)");
    return title;
}
} // namespace

// AssignAppTexts repeats these values, so a change here must be made there too.
QString ProductTitle = QStringLiteral("Orvalis");
QString AppVersion = FileVersionText();
QString AppTitle = composedTitle();
QString RegistryPath = QStringLiteral("\\Software\\Quorvane\\Orvalis\\");
QString ScramblePrefix = QStringLiteral("QVX");
std::int32_t ScrambleKey1 = 0x5B;
std::int32_t ScrambleKey2 = 0xC7;
std::atomic<bool> CommandLineMode = false;

const QString FolderListHints[3] = {
    QStringLiteral(
        "Exclude from \"Auto-check\"\rItems in this folder will not be marked\rwhen \"Auto-check\" "
        "feature is used."),
    QStringLiteral(
        "Disable \"Self-scan\"\rDo not compare the items inside this folder with each other.\rCompare "
        "them only with those in other folders."),
    QStringLiteral("List of folders to be scanned."),
};

// ProductTitle and AppVersion are set before AppTitle, which is joined from them. CommandLineMode
// is left as it is.
void AssignAppTexts()
{
    ProductTitle = QStringLiteral("Orvalis");
    AppVersion = FileVersionText();
    AppTitle = ProductTitle + QLatin1Char(' ') + AppVersion;
    RegistryPath = QStringLiteral("\\Software\\Quorvane\\Orvalis\\");
    ScrambleKey1 = 0x5B;
    ScrambleKey2 = 0xC7;
    ScramblePrefix = QStringLiteral("QVX");
    if (!Is32BitBuild())
        AppTitle += QStringLiteral(" (64-bit)");
}
