// The scan-filter dialog: which files and folders a scan leaves out or keeps only.
#pragma once

#include "ui/fixeddialog.h"
#include "ui/ruleedits.h"

#include <functional>

class QRadioButton;

// Created for one use on the UI thread when the user switches the filter on, shown modally.
// OK takes every control over into Settings->Filter and saves the filter; "Cancel" switches
// the filter off (Settings->Filter.Enabled false), Esc only closes. Afterwards the main window
// sets its Filter button from Settings->Filter.Enabled.
class TFilterForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TFilterForm(QWidget* parent = nullptr);

    // The folders the user picks, given the start folder; the folder picker by default.
    std::function<QStringList(const QString& start)> PickFolders;

    void FormShow();
    void OKButtonClick();
    void CancelButtonClick();
    void ResetButtonClick();
    void AddButtonClick();
    void AddFolderButtonClick();
    void RemoveFolderButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabled();

    QRadioButton* m_exclude = nullptr;
    QRadioButton* m_include = nullptr;
    QListWidget* m_extList = nullptr;
    QLineEdit* m_extEdit = nullptr;
    TFileRuleControls m_rules;
    QListWidget* m_folders = nullptr;
    QCheckBox* m_folderNames = nullptr;
    QLineEdit* m_folderWords = nullptr;
    bool m_shown = false;
};
