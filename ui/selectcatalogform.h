// The Lightroom catalog dialog: choosing and checking the catalog whose files a scan adds.
#pragma once

#include "ui/fixeddialog.h"

#include <functional>

class QLineEdit;

// Created for one use by the main window on the UI thread, shown modally. Accepted ("Scan")
// means: the catalog is remembered as the only entry of Settings->LightroomCatalogs, it was
// read, and Finder->LightroomFiles holds its (two or more) files; the main window then sets
// Finder->LightroomMode and starts the scan. A catalog that cannot be read, or holds fewer
// than two files, is reported here and the dialog stays open with the file list untouched.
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_fileName = nullptr;
    bool m_shown = false;
};
