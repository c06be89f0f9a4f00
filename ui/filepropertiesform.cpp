// The properties of a result's file, from the file manager or from a dialog of our own.
#include "ui/filepropertiesform.h"

#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/pyximage.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

// Plain text is forced because QLabel would otherwise guess the format and render a file name such
// as <b>x</b> as markup. The text can be selected with the mouse for copying.
QLabel* ValueLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// From 1024 bytes up the exact count follows the short form: 2048 gets " (2,048 bytes)" appended
// under an English locale, while 500 stays with the short form alone.
QString SizeText(std::int64_t size)
{
    QString text = ByteSizeText(size);
    if (size >= 1024)
        text += QStringLiteral(" (%1 bytes)").arg(QLocale::system().toString(static_cast<qlonglong>(size)));
    return text;
}

} // namespace

// Takes copies of what it shows, so the image is needed only during construction. Having no help
// topic of its own, it passes the main window's, and it keeps the title bar's close box.
TFilePropertiesForm::TFilePropertiesForm(const TPyxImage& image, QWidget* parent)
    : TFixedDialog(parent, MainHelpContext, true)
{
    setObjectName(QStringLiteral("FilePropertiesForm"));
    setWindowTitle(QStringLiteral("Properties of %1").arg(image.FileName));

    const QString fileName = image.FullName();
    const QFileInfo info(fileName);
    // The scan's values are the starting point. Size and time are replaced only if the file is
    // still there, and the time only if it could be read.
    std::int64_t size = image.FileSize;
    TFileTime time = image.LastWriteTime;
    // Tested once, so that the values and the note below always agree about whether the file
    // exists.
    const bool exists = info.isFile();
    if (exists) {
        size = info.size();
        if (const std::optional<TFileTimes> times = ReadFileTimes(fileName))
            time = times->LastWrite;
    }

    FileNameLabel = ValueLabel(QStringLiteral("FileNameLabel"), image.FileName, this);
    FolderLabel = ValueLabel(QStringLiteral("FolderLabel"), image.Path, this);
    SizeLabel = ValueLabel(QStringLiteral("SizeLabel"), SizeText(size), this);
    DimensionsLabel = ValueLabel(QStringLiteral("DimensionsLabel"),
                                 QStringLiteral("%1x%2").arg(image.Width).arg(image.Height), this);
    DateLabel = ValueLabel(QStringLiteral("DateLabel"), TFileTimeHelper::ToLocalString(time), this);
    NoteLabel = ValueLabel(QStringLiteral("NoteLabel"), QString(), this);
    if (!exists)
        NoteLabel->setText(QStringLiteral("The file no longer exists; the values are those of the scan."));
    // A hidden label takes no room in the layout, so the dialog has no gap where the note would
    // be.
    NoteLabel->setVisible(!exists);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File name:"), FileNameLabel);
    form->addRow(QStringLiteral("Folder:"), FolderLabel);
    form->addRow(QStringLiteral("File size:"), SizeLabel);
    form->addRow(QStringLiteral("Dimensions:"), DimensionsLabel);
    form->addRow(QStringLiteral("Date/Time:"), DateLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
}

// Each way of failing ends in false, which makes the caller fall back to its own dialog.
bool AskFileManagerForProperties(const QString& fileName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    // The method takes a list of file URIs and a startup id, so the single file goes in a list of
    // one.
    call << QStringList{QUrl::fromLocalFile(fileName).toString()} << QString();
    // Blocks the calling thread until the reply comes, at most 5000 ms. A timeout comes back as an
    // error message, not as a reply, and so counts as a refusal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void ShowImageProperties(const TPyxImage& image, QWidget* owner)
{
    // A file manager shows a file that is gone as an error of its own; ours says so plainly.
    if (QFileInfo(image.FullName()).isFile() && AskFileManagerForProperties(image.FullName()))
        return;
    // On the stack and modal: exec() returns when the dialog is closed, and its result does not
    // matter here.
    TFilePropertiesForm form(image, owner);
    form.exec();
}
