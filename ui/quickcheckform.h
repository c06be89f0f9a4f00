// The quick-check dialog: checking, unchecking or selecting the results by rules, and three
// commands that ignore the rules.
#pragma once

#include "ui/fixeddialog.h"
#include "ui/ruleedits.h"

#include <functional>
#include <vector>

class TPyxImage;

// What the dialog needs of the main window's results grid. Each hook may be left empty; the
// dialog then works on Finder's groups alone.
struct TQuickCheckHost
{
    // Check states changed under the grid: refresh its check boxes, mark the project
    // modified and recount the checked files.
    std::function<void()> CheckStatesChanged;
    // Select exactly these rows (the grid's selection is cleared first).
    std::function<void(const std::vector<TPyxImage*>& images)> SelectImages;
    // The main window's "Check Selected" for every row and its "Uncheck All".
    std::function<void()> CheckAll;
    std::function<void()> UncheckAll;
    // Refill the grid from Finder's groups without the auto-check rule.
    std::function<void()> Refill;
};

// Created for one use by the main window on the UI thread, shown modally, while no scan runs.
// The rule controls write their Settings fields at once; the masks, words and folders, and
// the store, are written before every rule command and when the dialog closes.
class TQuickCheckForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TQuickCheckForm(QWidget* parent = nullptr);

    TQuickCheckHost Host;
    // The folders the user picks, given the start folder; the folder picker by default.
    std::function<QStringList(const QString& start)> PickFolders;

    void FormShow();
    void StoreQuickCheckRules();
    void CheckButtonClick();
    void UncheckButtonClick();
    void SelectButtonClick();
    void CheckAllButtonClick();
    void CheckAllExceptFirstButtonClick();
    void UncheckAllButtonClick();
    void AddButtonClick();
    void AddFolderButtonClick();
    void RemoveFolderButtonClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetMatchingStates(std::uint8_t state);
    void UpdateEnabled();

    QListWidget* m_extList = nullptr;
    QLineEdit* m_extEdit = nullptr;
    TFileRuleControls m_rules;
    QListWidget* m_folders = nullptr;
    bool m_filling = false;
    bool m_shown = false;
};
