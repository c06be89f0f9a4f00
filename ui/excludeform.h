// The exclusion dialog: rules that keep files from being checked by the auto-check.
#pragma once

#include "ui/fixeddialog.h"
#include "ui/ruleedits.h"

// Created for one use by the main window on the UI thread, shown modally. The rule controls
// write their Settings fields as soon as they change, so a rule switched on stays on after
// Cancel; the extension list and the name words are taken over, and everything saved, only
// by OK.
class TExcludeForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TExcludeForm(QWidget* parent = nullptr);

    void FormShow();
    void OKButtonClick();
    void AddButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabled();

    QListWidget* m_extList = nullptr;
    QLineEdit* m_extEdit = nullptr;
    TFileRuleControls m_rules;
    QCheckBox* m_folders = nullptr;
    bool m_filling = false;
    bool m_shown = false;
};
