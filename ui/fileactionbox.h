// The group box " Delete, Move or Copy Files ": the action, its destination and options, and
// "Perform".
#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TButtonEdit;
class TPyxFinder;
class TSettings;

// UI thread only. The controls show and write the settings; "Perform" runs the action on the
// engine's checked images.
class TFileActionBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TFileActionBox(QWidget* parent = nullptr);

    // The controls take the settings' values; from now on they write them.
    void SetEngine(TPyxFinder* finder, TSettings* settings);

    QComboBox* PerformActionComboBox = nullptr;
    QPushButton* PerformActionButton = nullptr;
    QLabel* MoveToFolderLabel = nullptr;
    TButtonEdit* MoveToFolder = nullptr;
    QCheckBox* KeepFolderStructure = nullptr;
    QCheckBox* DeleteEmptyFolders = nullptr;

signals:
    // Handled images are about to be freed: whatever shows them (the grid's rows, the
    // previews) lets go now.
    void ImagesAboutToBeRemoved();
    // Images left the results: the grid is refilled, the checked-files line updated and
    // the project marked modified.
    void ResultsChanged();
    // A run has ended (after ResultsChanged, when the results changed); summary says what it
    // did, for the status line.
    void ActionEnded(const QString& summary);

private:
    void PerformActionComboBoxChange(int index);
    void MoveToFolderButtonClick();
    void MoveToFolderChange(const QString& text);
    void MoveToFolderExit();
    void PerformActionButtonClick();

    TPyxFinder* m_finder = nullptr;
    TSettings* m_settings = nullptr;
};
