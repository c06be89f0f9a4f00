// The Lightroom catalog dialog: choosing and checking the catalog whose files a scan adds.
#pragma once

#include "ui/fixeddialog.h"

#include <QStringList>

#include <functional>

class QLineEdit;
class QPushButton;

// Created for one use by the main window on the UI thread, shown modally. "Scan" reads the
// catalog on a worker thread, the dialog's controls but Cancel off meanwhile. Accepted means: the catalog is
// remembered as the only entry of Settings->LightroomCatalogs, it was read, and Finder->LightroomFiles holds
// its (two or more) files; the main window then sets Finder->LightroomMode and starts the scan. A catalog
// that cannot be read, or holds fewer than two files, is reported here and the dialog stays open with the
// file list untouched.
class TSelectCatalogForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TSelectCatalogForm(QWidget* parent = nullptr);

    // The catalog the user picks (start folder, suggested file name); empty on cancel. The
    // open-file dialog for "*.lrcat" files by default.
    std::function<QString(const QString& startFolder, const QString& suggestedName)> PickCatalog;

    void FormShow();
    void BrowseSourceClick();
    void ScanButtonClick();
    // The catalog is being read (after "Scan", until its result is shown).
    bool Reading() const { return m_reading; }
    void done(int result) override;

signals:
    void ReadingCatalog(bool reading);
    // The worker has ended and what it read has come back to the dialog, used or dropped.
    void CatalogReadEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the worker found; its own until the thread has finished.
    struct TCatalogRead
    {
        bool Exists = false;
        bool Ok = false;
        QStringList Files;
        QString ErrorText;
    };
    void SetReading(bool reading);
    void CatalogRead(const QString& fileName, const TCatalogRead& read);

    QLineEdit* m_fileName = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_scan = nullptr;
    bool m_reading = false;
    bool m_shown = false;
};
