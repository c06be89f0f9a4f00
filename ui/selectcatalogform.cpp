/*
 * Asks for a Lightroom catalog, reads it on a worker thread and fills the engine's list of catalog
 * files before it accepts. A scan click starts the thread and locks the controls through
 * SetReading; when the thread has finished, CatalogRead runs on the UI thread and either reports
 * an error, leaving the dialog open for another try, or replaces the list. m_reading ties these
 * steps together: it blocks a second read and marks whether a result is still wanted. The chosen
 * catalog is remembered in Settings for the next showing.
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
#include <QThread>
#include <QVBoxLayout>

#include <memory>

TSelectCatalogForm::TSelectCatalogForm(QWidget* parent) : TFixedDialog(parent, MainHelpContext)
{
    setObjectName(QStringLiteral("SelectCatalogForm"));
    setWindowTitle(QStringLiteral("Scan Lightroom Catalog"));
    // The default picker, which can be replaced; an empty result means cancelled.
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
    // Kept as members because SetReading disables them. The cancel button is not, as it stays
    // usable during a read.
    m_browse = browse;
    m_scan = scan;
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
    // Only the folder of the typed path has to exist, not the file: with a folder /photos,
    // "/photos/a.lrcat" starts there and suggests a.lrcat. A bare file name has the path ".", so
    // the picker starts in the working directory.
    if (!text.isEmpty() && QFileInfo(QFileInfo(text).path()).isDir()) {
        startFolder = QFileInfo(text).path();
        suggested = QFileInfo(text).fileName();
    } else if (!Settings->LightroomCatalogs.isEmpty()) {
        const QFileInfo remembered(Settings->LightroomCatalogs.first());
        startFolder = remembered.path();
        suggested = remembered.fileName();
    } else {
        const QString pictures = MyPicturesFolder();
        // Joined without a separator, so the pictures folder must end with "/".
        if (!pictures.isEmpty())
            startFolder = pictures + QStringLiteral("Lightroom/");
    }
    const QString chosen = PickCatalog(startFolder, suggested);
    if (chosen.isEmpty())
        return;
    m_fileName->setText(chosen);
    // Replaces the whole remembered list with this one entry, at once and not just after a scan.
    Settings->LightroomCatalogs = {chosen};
}

void TSelectCatalogForm::ScanButtonClick()
{
    if (m_reading)
        return;
    const QString fileName = m_fileName->text().trimmed();
    if (fileName.isEmpty()) {
        ErrorBox(QStringLiteral("Please select Lightroom catalog file name."), this);
        return;
    }
    // Read on a worker, read-only, so that a locked or damaged catalog is reported while the
    // user can still choose another, and the window answers meanwhile; the engine's list changes
    // only when the read succeeds.
    auto read = std::make_shared<TCatalogRead>();
    // The worker captures the shared result and a copy of the name, never the dialog, so it can go
    // on after the dialog is destroyed. The result is read only after the thread has finished, so
    // it needs no lock.
    QThread* thread = QThread::create([read, fileName] {
        read->Exists = QFileInfo(fileName).isFile();
        if (read->Exists)
            read->Ok = ReadLightroomCatalog(fileName, read->Files, read->ErrorText);
    });
    // The thread has no parent and deletes itself once it has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Dropped with the dialog when it is closed first.
    connect(thread, &QThread::finished, this, [this, read, fileName] { CatalogRead(fileName, *read); });
    SetReading(true);
    thread->start();
}

void TSelectCatalogForm::SetReading(bool reading)
{
    m_reading = reading;
    for (QWidget* control :
         {static_cast<QWidget*>(m_fileName), static_cast<QWidget*>(m_browse), static_cast<QWidget*>(m_scan)})
        control->setEnabled(!reading);
    if (reading)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    emit ReadingCatalog(reading);
}

// Clearing m_reading is what makes CatalogRead drop a late result. On success the flag is already
// down when accept leads here.
void TSelectCatalogForm::done(int result)
{
    // Closed while a catalog is read: its result is dropped when it comes.
    if (m_reading)
        SetReading(false);
    TFixedDialog::done(result);
}

void TSelectCatalogForm::CatalogRead(const QString& fileName, const TCatalogRead& read)
{
    // Sent before the check below, so listeners hear of the end of a read even when its result is
    // dropped.
    emit CatalogReadEnded();
    if (!m_reading || !isVisible())
        return;
    SetReading(false);
    if (!read.Exists) {
        ErrorBox(QStringLiteral("Lightroom catalog file doesn't exist."), this);
        return;
    }
    // Remembered once the file is known to exist, even if reading it failed; a missing file leaves
    // the setting as it was.
    Settings->LightroomCatalogs = {fileName};
    if (!read.Ok) {
        ErrorBox(read.ErrorText.isEmpty() ? QStringLiteral("Lightroom catalog file doesn't exist.")
                                          : read.ErrorText,
                 this);
        return;
    }
    if (read.Files.size() < 2) {
        ErrorBox(QStringLiteral("The catalog contains less than 2 files."), this);
        return;
    }
    // Reached only after all checks, so a failed read or a catalog with a single file keeps the
    // engine's former list. accept comes last, so the caller finds the new list complete.
    Finder->LightroomFiles.clear();
    for (const QString& file : read.Files)
        Finder->AddLightroomFile(file);
    accept();
}
