// Editing helpers the rule dialogs share (exclusion, scan filter, quick check): the list of
// extension masks with check marks, the folder list, and date pickers over TDateTime values.
#pragma once

#include "core/types.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QDateEdit;
class QLineEdit;
class QObject;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;
class TSettings;

// Named controls of the rule dialogs, with the captions and ranges they share.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption);
QSpinBox* NewSizeSpin(QWidget* parent, const char* name);      // 0 to 2^31 - 1
QComboBox* NewSizeUnitList(QWidget* parent, const char* name); // "Bytes", "KBytes", "MBytes"
QDateEdit* NewDatePicker(QWidget* parent, const char* name);   // the date only
QListWidget* NewListBox(QWidget* parent, const char* name, bool multiSelect);
QLineEdit* NewEdit(QWidget* parent, const char* name);
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption);

// While the mouse moves over the list, its hint is the text of the item under the mouse when
// that text is wider than the list's client area, and empty otherwise.
void ShowLongItemHints(QListWidget& list);

// Runs action for the key pressed in the control instead of the control (or the dialog's
// default button) handling it.
void OnKeyPress(QWidget* control, int key, std::function<void()> action);

// Fills the list with the masks of a "|" text, each checked when checked holds it (without
// regard to case).
void FillMaskList(QListWidget& list, const QString& masks, const QStringList& checked);

// Adds text, blanks trimmed, as a checked item when it has at least 3 characters, begins with
// "*." and is not yet listed (without regard to case); false, list unchanged, otherwise.
bool AddMaskItem(QListWidget& list, const QString& text);

// The checked masks in list order joined with "|"; empty when none is checked.
QString CheckedMasks(const QListWidget& list);

// Removes the item that has the focus; false when none has it.
bool RemoveCurrentItem(QListWidget& list);

// The items' texts in list order.
QStringList ItemTexts(const QListWidget& list);

// Appends each folder with a trailing "/" unless the list already holds it. Folders are
// compared as the file system does (case-sensitively). Returns the last folder taken, empty
// when none was.
QString AddFolderItems(QListWidget& list, const QStringList& folders);

// Lets the user pick folders with pick, starting as FolderPickerStart does from
// Settings->LastFolder, and appends them with AddFolderItems. Settings->LastFolder becomes the
// last folder taken, or the start folder when none was; it stays as it is on cancel.
void PickFolderItems(QListWidget& list, const std::function<QStringList(const QString& start)>& pick);

// Deletes every selected item from the last to the first, then selects the item at the place
// of the last deletion (the one before it when that emptied the end of the list). False when
// nothing was selected.
bool RemoveSelectedItems(QListWidget& list);

// The start folder of the folder picker: the selected item, replaced by lastFolder when that
// names an existing folder.
QString FolderPickerStart(const QListWidget& list, const QString& lastFolder);

// The local calendar date of a TDateTime, and the value of a new date that keeps the time of
// day of the old value.
QDate DateOfDateTime(TDateTime value);
TDateTime WithDate(TDateTime old, const QDate& date);

// The extension masks group: the checked list, the edit for a new mask and its "Add" button.
// add runs for the button and for Return/Enter in the edit; with deleteRemoves the Delete key
// removes the list's current item.
struct TMaskControls
{
    QGroupBox* Group = nullptr;
    QListWidget* List = nullptr;
    QLineEdit* Edit = nullptr;
};
TMaskControls NewMaskGroup(QWidget* parent, const QString& caption, bool deleteRemoves,
                           std::function<void()> add);

// The file rules of a group: size bounds, date bounds and name words, laid out in rows 0-5 of
// Layout (columns 0-2) so a dialog can add its own rows below.
struct TFileRuleControls
{
    QCheckBox* Smaller = nullptr;
    QSpinBox* SmallerSize = nullptr;
    QComboBox* SmallerType = nullptr;
    QCheckBox* Bigger = nullptr;
    QSpinBox* BiggerSize = nullptr;
    QComboBox* BiggerType = nullptr;
    QCheckBox* Older = nullptr;
    QDateEdit* OlderDate = nullptr;
    QCheckBox* Newer = nullptr;
    QDateEdit* NewerDate = nullptr;
    QCheckBox* FileNames = nullptr;
    QLineEdit* Words = nullptr;
    QGridLayout* Layout = nullptr;

    // Each value control follows its rule's check box.
    void UpdateEnabled() const;
};

// The object names and captions of the rule check boxes, which differ between the dialogs.
struct TFileRuleBox
{
    const char* Name;
    QString Caption;
};
struct TFileRuleBoxes
{
    TFileRuleBox Smaller, Bigger, Older, Newer, FileNames;
};
TFileRuleControls NewFileRuleControls(QGroupBox* group, const TFileRuleBoxes& boxes);

// The values the file rules show.
struct TFileRuleValues
{
    bool Smaller = false;
    std::int64_t SmallerSize = 0;
    std::uint8_t SmallerType = 0;
    bool Bigger = false;
    std::int64_t BiggerSize = 0;
    std::uint8_t BiggerType = 0;
    bool Older = false;
    TDateTime OlderDate = 0;
    bool Newer = false;
    TDateTime NewerDate = 0;
    bool FileNames = false;
    QString Words;
};
// Sizes beyond the spin boxes' range are shown at its bound.
void ShowFileRules(const TFileRuleControls& controls, const TFileRuleValues& values);

// Where a dialog keeps its file rules: fields of TSettings. The exclusion rules hold 64-bit
// sizes, the quick check 32-bit ones.
template <typename Size> struct TFileRuleFields
{
    bool TSettings::*Smaller;
    Size TSettings::*SmallerSize;
    std::uint8_t TSettings::*SmallerType;
    bool TSettings::*Bigger;
    Size TSettings::*BiggerSize;
    std::uint8_t TSettings::*BiggerType;
    bool TSettings::*Older;
    TDateTime TSettings::*OlderDate;
    bool TSettings::*Newer;
    TDateTime TSettings::*NewerDate;
    bool TSettings::*FileNames;
};
// Each rule control of owner writes its field of Settings at once, except while filling is
// set (the dialog is showing the stored values); checked runs after a check box wrote. The
// name words are not written here: the dialogs take them on their own terms.
template <typename Size>
void WriteFileRulesOnEdit(QObject* owner, const TFileRuleControls& controls,
                          const TFileRuleFields<Size>& fields, const bool& filling,
                          std::function<void()> checked);
