/*
 * Builds the controls that the rule dialogs share and carries values between them and Settings.
 * The New... functions create named controls owned by their parent, and the list helpers keep
 * masks and folders free of repeats as the user adds them. For the file rules, NewFileRuleControls
 * creates the controls, ShowFileRules puts stored values in them and WriteFileRulesOnEdit sends
 * later edits back. The caller's filling flag must be set while values are shown, or showing them
 * would write them back to Settings. Keys and hints are handled by event filters that live as long
 * as the control they watch.
 */
#include "ui/ruleedits.h"

#include "core/filemask.h"
#include "core/fileutils.h"
#include "core/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>

#include <algorithm>
#include <limits>

#include <cmath>

namespace {

// Day zero of TDateTime: the whole part counts days from here and the fraction is the time of day.
const QDate DateTimeEpoch(1899, 12, 30);

// Passing the list to the constructor appends the item. The check state must be set even for an
// unchecked mask, since an item without one shows no check box.
QListWidgetItem* newMaskItem(QListWidget& list, const QString& mask, bool checked)
{
    auto* item = new QListWidgetItem(mask, &list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Event filter that runs an action for one key. It compares the key alone, so the action also runs
// when modifiers are held.
class TKeyAction : public QObject
{
public:
    TKeyAction(QObject* parent, int key, std::function<void()> action)
        : QObject(parent), m_key(key), m_action(std::move(action))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt may offer a key as ShortcutOverride before the press. Accepting that claims the key
        // for this control, so a shortcut on the same key doesn't take it.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(event)->key() == m_key) {
            // Only the press runs the action, otherwise one keystroke could run it twice.
            // Returning true for the press keeps it from the control and from the dialog's default
            // button.
            if (event->type() == QEvent::KeyPress)
                m_action();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_key;
    std::function<void()> m_action;
};

// Watches the list's viewport, where the mouse events arrive. It is a child of the list, so the
// reference it holds stays valid for its lifetime.
class TLongItemHints : public QObject
{
public:
    explicit TLongItemHints(QListWidget& list) : QObject(&list), m_list(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            m_list.setToolTip(HintAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        } else if (event->type() == QEvent::ToolTip) {
            // The view would look for an item's own hint; the list's hint is shown instead.
            auto* help = static_cast<QHelpEvent*>(event);
            const QString hint = HintAt(help->pos());
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, m_list.viewport());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString HintAt(const QPoint& at) const
    {
        // Null when the mouse is below the last item; the hint is then empty. The position is in
        // viewport coordinates, as itemAt expects.
        const QListWidgetItem* item = m_list.itemAt(at);
        const bool wide =
            item && m_list.fontMetrics().horizontalAdvance(item->text()) > m_list.viewport()->width();
        return wide ? item->text() : QString();
    }

    QListWidget& m_list;
};

} // namespace

void ShowLongItemHints(QListWidget& list)
{
    // Without tracking, move events would arrive only while a mouse button is held down.
    list.viewport()->setMouseTracking(true);
    list.viewport()->installEventFilter(new TLongItemHints(list));
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QSpinBox* NewSizeSpin(QWidget* parent, const char* name)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The spin box's own default maximum of 99 would cut off real file sizes.
    spin->setRange(0, std::numeric_limits<int>::max());
    return spin;
}

QComboBox* NewSizeUnitList(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    // The order matters: the index is what gets stored as the size unit, 0 for bytes, 1 for KBytes
    // and 2 for MBytes.
    list->addItems({QStringLiteral("Bytes"), QStringLiteral("KBytes"), QStringLiteral("MBytes")});
    return list;
}

QDateEdit* NewDatePicker(QWidget* parent, const char* name)
{
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    // The same day as DateTimeEpoch, so a stored value of 0 can still be shown.
    picker->setMinimumDate(QDate(1899, 12, 30));
    return picker;
}

QListWidget* NewListBox(QWidget* parent, const char* name, bool multiSelect)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    if (multiSelect)
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog, push buttons are auto-default and could take over Return from the default
    // button.
    button->setAutoDefault(false);
    return button;
}

void OnKeyPress(QWidget* control, int key, std::function<void()> action)
{
    // The control owns the filter. Several filters can be installed on one control for different
    // keys, since each passes on the keys it doesn't handle.
    control->installEventFilter(new TKeyAction(control, key, std::move(action)));
}

void FillMaskList(QListWidget& list, const QString& masks, const QStringList& checked)
{
    // Starts afresh, so earlier items and their check marks are lost. With masks "*.jpg|*.png" and
    // checked holding "*.PNG", only the second item is checked.
    list.clear();
    for (const QString& mask : SplitBarList(masks))
        if (!mask.isEmpty())
            newMaskItem(list, mask, ListContainsText(checked, mask));
}

bool AddMaskItem(QListWidget& list, const QString& text)
{
    const QString mask = text.trimmed();
    // "*." alone is too short, while "*.a" is the shortest mask accepted.
    if (mask.size() < 3 || !mask.startsWith(QLatin1String("*.")))
        return false;
    if (!list.findItems(mask, Qt::MatchFixedString).isEmpty()) // MatchFixedString ignores case
        return false;
    newMaskItem(list, mask, true);
    return true;
}

// Gives the same "|" form that FillMaskList reads. Unchecked masks are left out, so a caller that
// must keep them needs ItemTexts as well.
QString CheckedMasks(const QListWidget& list)
{
    QStringList masks;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked)
            masks.append(list.item(i)->text());
    return masks.join(QLatin1Char('|'));
}

bool RemoveCurrentItem(QListWidget& list)
{
    const int row = list.currentRow();
    if (row < 0)
        return false;
    // takeItem only detaches the item and hands over its ownership, so it has to be deleted here.
    delete list.takeItem(row);
    return true;
}

QStringList ItemTexts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts.append(list.item(i)->text());
    return texts;
}

QString AddFolderItems(QListWidget& list, const QStringList& folders)
{
    QString last;
    for (const QString& chosen : folders) {
        if (chosen.isEmpty())
            continue;
        // The delimiter is added before comparing, so "/pics" and "/pics/" count as one folder.
        const QString folder = IncludeTrailingPathDelimiter(chosen);
        // Set before the check for repeats, so a folder already in the list still counts as the
        // last one taken.
        last = folder;
        if (!list.findItems(folder, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            continue;
        list.addItem(folder);
    }
    return last;
}

void PickFolderItems(QListWidget& list, const std::function<QStringList(const QString& start)>& pick)
{
    const QString start = FolderPickerStart(list, Settings->LastFolder);
    const QStringList chosen = pick(start);
    // An empty answer is a cancel and leaves both the list and Settings as they were.
    if (chosen.isEmpty())
        return;
    const QString last = AddFolderItems(list, chosen);
    if (!last.isEmpty())
        Settings->LastFolder = last;
    else if (!start.isEmpty())
        Settings->LastFolder = start;
}

bool RemoveSelectedItems(QListWidget& list)
{
    int lastDeleted = -1;
    // Going backwards keeps the rows still to be visited at their numbers. lastDeleted ends as the
    // lowest row removed.
    for (int row = list.count() - 1; row >= 0; --row)
        if (list.item(row)->isSelected()) {
            delete list.takeItem(row);
            lastDeleted = row;
        }
    if (lastDeleted < 0)
        return false;
    list.clearSelection();
    if (list.count() > 0) {
        // With rows 1 and 3 of five removed, row 1 is selected, which was row 2 before. With rows
        // 3 and 4 removed, three rows remain and min(3, 2) selects the new last row.
        const int row = std::min(lastDeleted, list.count() - 1);
        list.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    return true;
}

QString FolderPickerStart(const QListWidget& list, const QString& lastFolder)
{
    QString start;
    const QList<QListWidgetItem*> selected = list.selectedItems();
    if (!selected.isEmpty())
        start = selected.first()->text();
    // A remembered folder may have been removed since, so it is used only while it exists. If
    // nothing is selected either, the start is empty.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        start = lastFolder;
    return start;
}

QDate DateOfDateTime(TDateTime value)
{
    // The time of day is dropped: 2.75 gives 1900-01-01, two days after the epoch.
    return DateTimeEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

TDateTime WithDate(TDateTime old, const QDate& date)
{
    // Keeps the time that a date picker doesn't show. An old value of 2.75 with the new date
    // 1900-01-03 gives 4 + 0.75 = 4.75, still 18:00.
    const double timeOfDay = old - std::floor(old);
    return static_cast<double>(DateTimeEpoch.daysTo(date)) + timeOfDay;
}

// The group owns everything created here. add is copied into the button's connection and both key
// filters, so whatever it refers to must stay valid as long as the group exists.
TMaskControls NewMaskGroup(QWidget* parent, const QString& caption, bool deleteRemoves,
                           std::function<void()> add)
{
    TMaskControls c;
    c.Group = new QGroupBox(caption, parent);
    c.List = NewListBox(c.Group, "ExtCheckListBox", false);
    c.Edit = NewEdit(c.Group, "ExtEdit");
    auto* button = NewButton(c.Group, "AddButton", QStringLiteral("Add"));
    QObject::connect(button, &QPushButton::clicked, c.Group, add);
    // Return and the keypad's Enter are different keys in Qt, so each needs its own filter.
    OnKeyPress(c.Edit, Qt::Key_Return, add);
    OnKeyPress(c.Edit, Qt::Key_Enter, add);
    if (deleteRemoves) {
        // The lambda copies the list pointer because c is a local that is gone when the key is
        // pressed.
        QListWidget* list = c.List;
        OnKeyPress(list, Qt::Key_Delete, [list] { RemoveCurrentItem(*list); });
    }
    auto* layout = new QGridLayout(c.Group);
    layout->addWidget(c.List, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Extension (in format *.ext): "), c.Group), 1, 0, 1, 2);
    layout->addWidget(c.Edit, 2, 0);
    layout->addWidget(button, 2, 1);
    return c;
}

// Creates and places the controls but connects nothing and sets no values. The dialog still has to
// call ShowFileRules and UpdateEnabled before the controls match its rules.
TFileRuleControls NewFileRuleControls(QGroupBox* group, const TFileRuleBoxes& boxes)
{
    TFileRuleControls c;
    c.Smaller = NewCheckBox(group, boxes.Smaller.Name, boxes.Smaller.Caption);
    c.SmallerSize = NewSizeSpin(group, "SmallerFileSize");
    c.SmallerType = NewSizeUnitList(group, "SmallerFileSizeType");
    c.Bigger = NewCheckBox(group, boxes.Bigger.Name, boxes.Bigger.Caption);
    c.BiggerSize = NewSizeSpin(group, "BiggerFileSize");
    c.BiggerType = NewSizeUnitList(group, "BiggerFileSizeType");
    c.Older = NewCheckBox(group, boxes.Older.Name, boxes.Older.Caption);
    c.OlderDate = NewDatePicker(group, "OlderFilesDateTime");
    c.Newer = NewCheckBox(group, boxes.Newer.Name, boxes.Newer.Caption);
    c.NewerDate = NewDatePicker(group, "NewerFilesDateTime");
    c.FileNames = NewCheckBox(group, boxes.FileNames.Name, boxes.FileNames.Caption);
    c.Words = NewEdit(group, "ExcludeFileNameWords");
    // The layout is installed on the group itself, so the group must not have one yet.
    c.Layout = new QGridLayout(group);
    c.Layout->addWidget(c.Smaller, 0, 0);
    c.Layout->addWidget(c.SmallerSize, 0, 1);
    c.Layout->addWidget(c.SmallerType, 0, 2);
    c.Layout->addWidget(c.Bigger, 1, 0);
    c.Layout->addWidget(c.BiggerSize, 1, 1);
    c.Layout->addWidget(c.BiggerType, 1, 2);
    c.Layout->addWidget(c.Older, 2, 0);
    // A date has no unit list, so its picker spans both value columns.
    c.Layout->addWidget(c.OlderDate, 2, 1, 1, 2);
    c.Layout->addWidget(c.Newer, 3, 0);
    c.Layout->addWidget(c.NewerDate, 3, 1, 1, 2);
    c.Layout->addWidget(c.FileNames, 4, 0, 1, 3);
    c.Layout->addWidget(c.Words, 5, 0, 1, 3);
    return c;
}

// Reads nothing but the check boxes, so it can be called at any time. It has to run again after a
// check box changes, for which the checked callback of WriteFileRulesOnEdit is a suitable place.
void TFileRuleControls::UpdateEnabled() const
{
    SmallerSize->setEnabled(Smaller->isChecked());
    SmallerType->setEnabled(Smaller->isChecked());
    BiggerSize->setEnabled(Bigger->isChecked());
    BiggerType->setEnabled(Bigger->isChecked());
    OlderDate->setEnabled(Older->isChecked());
    NewerDate->setEnabled(Newer->isChecked());
    Words->setEnabled(FileNames->isChecked());
}

void ShowFileRules(const TFileRuleControls& c, const TFileRuleValues& v)
{
    // Clamps before narrowing, so 3000000000 shows as 2147483647 and a negative size as 0.
    // Narrowing first could turn a large size into a negative number.
    const auto spinValue = [](std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
    };
    c.Smaller->setChecked(v.Smaller);
    // Setting a changed value emits the signals that WriteFileRulesOnEdit listens to. With filling
    // unset, a clamped size would replace the larger one in Settings.
    c.SmallerSize->setValue(spinValue(v.SmallerSize));
    c.SmallerType->setCurrentIndex(v.SmallerType);
    c.Bigger->setChecked(v.Bigger);
    c.BiggerSize->setValue(spinValue(v.BiggerSize));
    c.BiggerType->setCurrentIndex(v.BiggerType);
    c.Older->setChecked(v.Older);
    c.OlderDate->setDate(DateOfDateTime(v.OlderDate));
    c.Newer->setChecked(v.Newer);
    c.NewerDate->setDate(DateOfDateTime(v.NewerDate));
    c.FileNames->setChecked(v.FileNames);
    c.Words->setText(v.Words);
}

// The handlers hold filling by reference and read it on each signal, so it must outlive the
// connections, which end with owner. A member of the dialog fits; a local variable of the caller
// does not.
template <typename Size>
void WriteFileRulesOnEdit(QObject* owner, const TFileRuleControls& c, const TFileRuleFields<Size>& f,
                          const bool& filling, std::function<void()> checked)
{
    const auto onCheck = [&](QCheckBox* box, bool TSettings::*member) {
        QObject::connect(box, &QCheckBox::toggled, owner, [&filling, checked, member](bool on) {
            if (filling)
                return;
            // The field is written before checked runs, so the callback already sees the new state
            // in Settings.
            Settings->*member = on;
            checked();
        });
    };
    onCheck(c.Smaller, f.Smaller);
    onCheck(c.Bigger, f.Bigger);
    onCheck(c.Older, f.Older);
    onCheck(c.Newer, f.Newer);
    onCheck(c.FileNames, f.FileNames);
    const auto onSize = [&](QSpinBox* spin, Size TSettings::*member) {
        QObject::connect(spin, &QSpinBox::valueChanged, owner, [&filling, member](int value) {
            if (!filling)
                Settings->*member = value;
        });
    };
    onSize(c.SmallerSize, f.SmallerSize);
    onSize(c.BiggerSize, f.BiggerSize);
    const auto onUnit = [&](QComboBox* list, std::uint8_t TSettings::*member) {
        QObject::connect(list, &QComboBox::currentIndexChanged, owner, [&filling, member](int index) {
            // The index is -1 when no unit is selected; cast to 8 bits it would be stored as 255.
            if (!filling && index >= 0)
                Settings->*member = static_cast<std::uint8_t>(index);
        });
    };
    onUnit(c.SmallerType, f.SmallerType);
    onUnit(c.BiggerType, f.BiggerType);
    const auto onDate = [&](QDateEdit* edit, TDateTime TSettings::*member) {
        QObject::connect(edit, &QDateEdit::dateChanged, owner, [&filling, member](const QDate& date) {
            // Combines the new date with the time of day already stored, so picking a date doesn't
            // reset the time to midnight.
            if (!filling)
                Settings->*member = WithDate(Settings->*member, date);
        });
    };
    onDate(c.OlderDate, f.OlderDate);
    onDate(c.NewerDate, f.NewerDate);
}

// The template is defined in this source file, so other sources can link only to the sizes
// instantiated here. A field of another width needs a line of its own.
template void WriteFileRulesOnEdit(QObject*, const TFileRuleControls&, const TFileRuleFields<std::int64_t>&,
                                   const bool&, std::function<void()>);
template void WriteFileRulesOnEdit(QObject*, const TFileRuleControls&, const TFileRuleFields<std::int32_t>&,
                                   const bool&, std::function<void()>);
