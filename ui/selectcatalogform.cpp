/*
 * Asks for a Lightroom catalog, reads its file list and passes that list to Finder. The path comes
 * from Settings->LightroomCatalogs into the edit field, can be replaced by typing or through
 * PickCatalog, and is checked by ScanButtonClick. There each failed check shows a message and
 * returns, so accept is reached only after Finder->LightroomFiles has been refilled.
 */
#include "ui/selectcatalogform.h"

#include "core/lightroomcatalog.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "ui/formhelpers.h"
#include "ui/ruleedits.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSelectCatalogForm::TSelectCatalogForm(QWidget* parent) : TFixedDialog(parent, MainHelpContext)
{
    setObjectName(QStringLiteral("SelectCatalogForm"));
    setWindowTitle(QStringLiteral("Scan Lightroom Catalog"));
    // The same variable carries the suggested name in and the choice out, and it is returned only
    // when the dialog was confirmed.
    PickCatalog = [this](const QString& startFolder, const QString& suggestedName) {
        QString fileName = suggestedName;
        if (!OpenFileDialog(fileName, this, QStringLiteral("Lightroom catalog (*.lrcat)|*.lrcat"), QString(),
                            startFolder))
            return QString();
        return fileName;
    };

    auto* label = new QLabel(QStringLiteral("Select Lightroom catalog (*.lrcat)"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_fileName = NewEdit(this, "CatalogFileName");
    m_fileName->setMinimumWidth(420);
    auto* browse = NewButton(this, "BrowseSource", QStringLiteral("Browse..."));
    auto* scan = NewButton(this, "ScanButton", QStringLiteral("Scan"));
    auto* cancel = NewButton(this, "CancelButton", QStringLiteral("Cancel"));
    connect(browse, &QPushButton::clicked, this, &TSelectCatalogForm::BrowseSourceClick);
    connect(scan, &QPushButton::clicked, this, &TSelectCatalogForm::ScanButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(m_fileName);
    row->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(scan);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

void TSelectCatalogForm::showEvent(QShowEvent* event)
{
    // The field is filled before the base class handles the show, and only the first time, so a
    // later show keeps what the user typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TFixedDialog::showEvent(event);
}

void TSelectCatalogForm::FormShow()
{
    if (!Settings->LightroomCatalogs.isEmpty())
        m_fileName->setText(Settings->LightroomCatalogs.first());
}

void TSelectCatalogForm::BrowseSourceClick()
{
    const QString text = m_fileName->text().trimmed();
    QString startFolder;
    QString suggested;
    // Only the folder has to exist, not the catalog: C:/Photos/Main.lrcat opens in C:/Photos with
    // Main.lrcat suggested. A bare file name has the path "." and so starts in the current folder.
    // Failing that, the remembered catalog is used, and after it the pictures folder.
    if (!text.isEmpty() && QFileInfo(QFileInfo(text).path()).isDir()) {
        startFolder = QFileInfo(text).path();
        suggested = QFileInfo(text).fileName();
    } else if (!Settings->LightroomCatalogs.isEmpty()) {
        const QFileInfo remembered(Settings->LightroomCatalogs.first());
        startFolder = remembered.path();
        suggested = remembered.fileName();
    } else {
        const QString pictures = MyPicturesFolder();
        // The subfolder is appended as it is, so the pictures path has to end with a separator. If
        // that path is empty, startFolder stays empty too.
        if (!pictures.isEmpty())
            startFolder = pictures + QStringLiteral("Lightroom/");
    }
    const QString chosen = PickCatalog(startFolder, suggested);
    if (chosen.isEmpty())
        return;
    m_fileName->setText(chosen);
    // Remembered at once, so the choice is kept even if the dialog is cancelled afterwards.
    Settings->LightroomCatalogs = {chosen};
}

void TSelectCatalogForm::ScanButtonClick()
{
    const QString fileName = m_fileName->text().trimmed();
    if (fileName.isEmpty()) {
        ErrorBox(QStringLiteral("Please select Lightroom catalog file name."), this);
        return;
    }
    if (!QFileInfo(fileName).isFile()) {
        ErrorBox(QStringLiteral("Lightroom catalog file doesn't exist."), this);
        return;
    }
    // Stored before the read, so a catalog that turns out to be unreadable is still the one
    // offered next time.
    Settings->LightroomCatalogs = {fileName};

    // Read here, read-only, so that a locked or damaged catalog is reported while the user can
    // still choose another; the engine's list changes only when the read succeeds.
    QStringList files;
    QString errorText;
    if (!ReadLightroomCatalog(fileName, files, errorText)) {
        ErrorBox(errorText.isEmpty() ? QStringLiteral("Lightroom catalog file doesn't exist.") : errorText,
                 this);
        return;
    }
    if (files.size() < 2) {
        ErrorBox(QStringLiteral("The catalog contains less than 2 files."), this);
        return;
    }
    // Cleared only after the last check, so the earlier files stay until a new list is ready and
    // do not mix with it.
    Finder->LightroomFiles.clear();
    for (const QString& file : files)
        Finder->AddLightroomFile(file);
    accept();
}
