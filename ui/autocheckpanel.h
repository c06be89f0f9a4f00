// The auto-check group under the results grid: the rule chooser, the Exclude button that shows
// whether an exclusion rule is on, and the Autocheck button.
#pragma once

#include <QGroupBox>

class QComboBox;
class QHBoxLayout;
class QPushButton;
class TSettings;

// UI thread only; reads and writes the settings object it is given.
class TAutoCheckPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit TAutoCheckPanel(QWidget* parent = nullptr);

    // Shows the settings' rule and exclusion state; null empties nothing and disables the
    // controls.
    void SetSettings(TSettings* settings);
    // After the rule or the exclusion rules changed elsewhere (the compare method, the exclude
    // dialog).
    void SyncFromSettings();

    // The chooser's change: stores the rule, refusing the two pure file-size rules in the
    // identical-files method with an error box and the previous rule back.
    void AutoCheckComboChange();
    // The Exclude button's state and caption from the settings' exclusion rules.
    void UpdateExcludeButton();
    // Puts a further button at the end of the buttons' row.
    void AddButton(QPushButton* button);

    QComboBox* AutoCheckCombo = nullptr;
    QPushButton* AutoAdvanced = nullptr;
    QPushButton* AutoCheckButton = nullptr;

signals:
    // The Autocheck button was clicked.
    void AutoCheckClicked();
    // The Exclude button was clicked: the receiver shows the exclude dialog modally; the button
    // shows the rules' state once the signal returns.
    void ExcludeDialogRequested();

private:
    TSettings* m_settings = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
