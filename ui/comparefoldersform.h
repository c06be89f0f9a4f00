// The compare-folders dialog: one source folder against target folders.
#pragma once

#include "ui/fixeddialog.h"

#include <QString>

#include <functional>

class QLineEdit;
class QListWidget;

// Created once by the main window on the UI thread and kept for the run, so the source and
// the targets stay as the user left them; shown modally each time. Accepted means Finder's
// folder list now holds the source (both folder flags) and then the targets (no flags): the
// main window shows that list in its folder grid and starts the scan.
class TCompareFoldersForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TCompareFoldersForm(QWidget* parent = nullptr);

    // Asks for one folder (caption, start folder or empty); the folder picker by default.
    std::function<QString(const QString& caption, const QString& start)> BrowseFolder;
    // The folders the user picks, given the start folder; the folder picker by default.
    std::function<QStringList(const QString& start)> PickFolders;

    void BrowseSourceClick();
    void BrowseTargetClick();
    void RemoveButtonClick();
    void ClearButtonClick();
    void OKButtonClick();
    // After OK: the last target that was listed already (the folder list selects its row), or
    // empty.
    const QString& ListedTarget() const { return m_listedTarget; }

private:
    QLineEdit* m_source = nullptr;
    QListWidget* m_targets = nullptr;
    QString m_listedTarget;
};
