// The dialog that renames the file of one result in its folder.
#include "ui/renamefileform.h"

#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "core/renamefile.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A leading dot starts a hidden name, not an extension.
std::pair<QString, QString> SplitName(const QString& fileName)
{
    // The last dot decides, and the extension keeps it: "a.tar.gz" gives "a.tar" and ".gz", so
    // joining the parts restores the name. "readme" (-1) and ".profile" (0) stay whole with an
    // empty extension.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

// Fills two grid rows, the caption in row and the edit below it, which is why the callers use rows
// 0 and 2.
QLineEdit* LabelledEdit(const QString& caption, const QString& name, QGridLayout* grid, int row, int column,
                        QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    label->setBuddy(edit);
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row + 1, column);
    return edit;
}

} // namespace

TRenameFileForm::TRenameFileForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameFileForm"));
    setWindowTitle(QStringLiteral("Rename File"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* grid = new QGridLayout;
    OldFileName =
        LabelledEdit(QStringLiteral("Old File Name:"), QStringLiteral("OldFileName"), grid, 0, 0, this);
    OldExt = LabelledEdit(QStringLiteral("Old Extension:"), QStringLiteral("OldExt"), grid, 0, 1, this);
    NewFileName =
        LabelledEdit(QStringLiteral("New File Name:"), QStringLiteral("NewFileName"), grid, 2, 0, this);
    NewExt = LabelledEdit(QStringLiteral("New Extension:"), QStringLiteral("NewExt"), grid, 2, 1, this);
    OldFileName->setMinimumWidth(300);
    NewFileName->setMinimumWidth(300);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    // The old parts are for display, yet OKButtonClick reads them back to build the source path,
    // so they must hold exactly what SetFile put in.
    for (QLineEdit* old : {OldFileName, OldExt}) {
        old->setReadOnly(true);
        old->setEnabled(false);
    }
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, &TRenameFileForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    NewFileName->setFocus();
}

// Must run before the dialog is shown: it sets the folder and both pairs of edits that
// OKButtonClick and NewFullName join.
void TRenameFileForm::SetFile(const QString& fullName)
{
    const QFileInfo info(fullName);
    FilePath = info.absolutePath();
    // A root such as "C:/" already ends with a slash, while "C:/Pics" needs one before a name is
    // appended.
    if (!FilePath.endsWith(QLatin1Char('/')))
        FilePath += QLatin1Char('/');
    const auto [name, ext] = SplitName(info.fileName());
    OldFileName->setText(name);
    NewFileName->setText(name);
    OldExt->setText(ext);
    NewExt->setText(ext);
    NewFileName->selectAll();
    NewFileName->setFocus();
}

QString TRenameFileForm::NewFullName() const
{
    return FilePath + NewFileName->text() + NewExt->text();
}

void TRenameFileForm::OKButtonClick()
{
    const QString oldName = OldFileName->text() + OldExt->text();
    const QString newName = NewFileName->text() + NewExt->text();
    // The comparison is case-sensitive, so "a.JPG" to "a.jpg" goes on as a rename. An unchanged
    // name ends as a cancel, and RenameImage returns false.
    if (newName == oldName) {
        reject(); // nothing to rename
        return;
    }
    // The source is a full path, the target a bare name in the same folder. An empty result means
    // success; otherwise the dialog stays open for another name.
    const QString error = RenameFileNoReplace(FilePath + oldName, newName);
    if (!error.isEmpty()) {
        ErrorBox(QStringLiteral("The file could not be renamed.\n%1").arg(error), this);
        NewFileName->setFocus();
        return;
    }
    accept();
}

// By the time exec() returns Accepted, OKButtonClick has renamed the file on disk; only then does
// the image take the new path. On false the image is untouched.
bool TRenameFileForm::RenameImage(TPyxImage& image, QWidget* owner)
{
    TRenameFileForm form(owner);
    form.SetFile(image.FullName());
    if (form.exec() != QDialog::Accepted)
        return false;
    image.SetFullName(form.NewFullName());
    return true;
}
