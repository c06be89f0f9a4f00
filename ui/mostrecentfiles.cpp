// A short list of recently used files: kept in the settings store, shown as numbered menu items.
#include "ui/mostrecentfiles.h"

#include "core/messageboxes.h"
#include "platform/settingsstore.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace {
// Keeps the list in m_files, newest first, and rebuilds the menu items from it after changes.
// Items made here carry a tag, which lets a rebuild remove them without touching the menu's other
// entries and lets a click be traced back to its file. The position among the tagged items is the
// position in the list, so the two must be kept in step. The list is read when a settings path is
// set and written when the object is destroyed.
bool IsTagged(const QAction* action)
{
    const QVariant data = action->data();
    return data.typeId() == QMetaType::Int && data.toInt() == TMostRecentFiles::MenuItemTag;
}

// Places count from 1, so the file at index 0 is stored as "MRU1".
QString ValueName(int place)
{
    return QStringLiteral("MRU") + QString::number(place);
}

bool FileExists(const QString& fileName)
{
    return QFileInfo(fileName).isFile();
}

// Takes the item out of the menu now but leaves the object alive until control is back in the
// event loop.
void DropItem(QMenu* menu, QAction* action)
{
    menu->removeAction(action);
    // A clicked item may be the one being dropped: it goes once its click has been handled.
    action->deleteLater();
}
} // namespace

TMostRecentFiles::TMostRecentFiles(QObject* owner) : QObject(owner) {}

TMostRecentFiles::~TMostRecentFiles()
{
    if (m_regPath.trimmed().isEmpty())
        return;
    // An exception that left a destructor would end the program, so a failed save is dropped here.
    try {
        SaveToRegistry();
    } catch (const std::exception&) {
        // The window is going away; there is no one left to tell.
    }
}

void TMostRecentFiles::SetMaxFiles(int value)
{
    // Out of range values are moved to the nearest limit: 0 becomes 1 and 12 becomes 8.
    value = std::clamp(value, 1, 8);
    if (value == m_maxFiles)
        return;
    m_maxFiles = value;
    UpdateMenu();
}

void TMostRecentFiles::SetOwnerMenuItem(QMenu* menu)
{
    m_ownerMenuItem = menu;
    UpdateMenu();
}

void TMostRecentFiles::SetOwnerMenu(QMenu* menu)
{
    m_ownerMenu = menu;
    UpdateMenu();
}

void TMostRecentFiles::SetRegPath(const QString& path)
{
    m_regPath = path;
    if (!path.trimmed().isEmpty())
        LoadFromRegistry();
}

void TMostRecentFiles::SetShowFullPath(bool on)
{
    if (on == m_showFullPath)
        return;
    m_showFullPath = on;
    UpdateMenu();
}

void TMostRecentFiles::LoadFromRegistry()
{
    // The stored list replaces the present one. Reading ends at the first missing value, while
    // blank ones are passed over: "a", "", "c" loads as "a", "c".
    m_files.clear();
    const TSettingsStore store(m_regPath);
    if (store.KeyExists()) {
        for (int place = 1; place <= m_maxFiles; ++place) {
            const QString name = ValueName(place);
            if (!store.ValueExists(name))
                break;
            // A value of another type reads as its default, an empty text.
            const QString text = store.ReadString(name).value_or(QString());
            if (text.trimmed().isEmpty())
                continue;
            if (RemoveMissingFiles && !FileExists(text))
                continue;
            m_files.append(text);
        }
    }
    UpdateMenu();
}

void TMostRecentFiles::SaveToRegistry() const
{
    TSettingsStore store(m_regPath);
    // Places beyond the end of the list are written as empty text, so that entries of an earlier,
    // longer list do not come back at the next load.
    for (int place = 1; place <= m_maxFiles; ++place)
        store.WriteString(ValueName(place), place <= m_files.size() ? m_files.at(place - 1) : QString());
}

// Puts a file at the top, moving it if already listed. With at most three files, adding b to a, b,
// c gives b, a, c, and adding d then gives d, b, a. Without an owner menu nothing is recorded.
void TMostRecentFiles::Add(const QString& fileName)
{
    if (!m_ownerMenuItem)
        return;
    const qsizetype at = m_files.indexOf(fileName);
    if (at == 0)
        return;
    if (at > 0)
        m_files.removeAt(at);
    m_files.prepend(fileName);
    while (m_files.size() > m_maxFiles)
        m_files.removeLast();
    UpdateMenu();
}

// The menu becomes the item's parent, and MenuItemClicked relies on that to tell which of the two
// menus was used. Separators are tagged as well, so that a rebuild removes them too.
QAction* TMostRecentFiles::MakeItem(QMenu* menu, const QString& caption, bool separator)
{
    auto* action = new QAction(caption, menu);
    action->setSeparator(separator);
    action->setData(MenuItemTag);
    if (!separator)
        connect(action, &QAction::triggered, this, [this, action] { MenuItemClicked(action); });
    return action;
}

void TMostRecentFiles::UpdateMenu()
{
    if (!m_ownerMenuItem)
        return;
    QMenu* owner = m_ownerMenuItem;
    const QList<QAction*> actions = owner->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (IsTagged(actions.at(i)))
            DropItem(owner, actions.at(i));
    }
    if (m_ownerMenu) {
        // This menu is emptied whole, whether its items are tagged or not, so entries added by
        // others do not last.
        for (QAction* action : m_ownerMenu->actions())
            DropItem(m_ownerMenu, action);
    }
    if (m_files.isEmpty())
        return;

    // insertAction with a null position appends, which covers an index at the end of the menu.
    const auto place = [owner](qsizetype index, QAction* action) {
        const QList<QAction*> current = owner->actions();
        owner->insertAction(index < current.size() ? current.at(index) : nullptr, action);
    };
    // An action made anew for the second menu, with the caption as already escaped and numbered.
    const auto copy = [this](QAction* action) {
        if (m_ownerMenu)
            m_ownerMenu->addAction(MakeItem(m_ownerMenu, action->text(), action->isSeparator()));
    };
    // The files are set off by separators only where the neighbour is not one already. With
    // position 4 and a plain item at 3, a separator goes to 4 and the files start at 5.
    qsizetype index = std::clamp<qsizetype>(m_menuPosition, 0, owner->actions().size());
    if (index > 0 && !owner->actions().at(index - 1)->isSeparator()) {
        QAction* separator = MakeItem(owner, QString(), true);
        place(index++, separator);
        copy(separator);
    }
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const QString& file = m_files.at(i);
        QString shown = m_showFullPath ? file : QFileInfo(file).fileName();
        // An "&" in a file name is shown, not taken as the item's access key.
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = MakeItem(owner, QStringLiteral("&%1  %2").arg(i + 1).arg(shown), false);
        place(index++, item);
        copy(item);
    }
    if (index < owner->actions().size() && !owner->actions().at(index)->isSeparator()) {
        QAction* separator = MakeItem(owner, QString(), true);
        place(index, separator);
        copy(separator);
    }
}

void TMostRecentFiles::MenuItemClicked(QAction* item)
{
    if (!item || !OnMenuClick)
        return;
    auto* parent = qobject_cast<QMenu*>(item->parent());
    if (!parent)
        return;
    const QList<QAction*> actions = parent->actions();
    const qsizetype itemIndex = actions.indexOf(item);
    qsizetype first = -1;
    for (qsizetype i = 0; i < actions.size() && first < 0; ++i) {
        if (IsTagged(actions.at(i)))
            first = i;
    }
    if (itemIndex < 0 || first < 0)
        return;
    // Turns the menu position into a list position by counting from the first tagged item, less
    // one if that is a separator. With the separator at 4, a click on item 6 gives 6 - 4 - 1 = 1,
    // the second file.
    qsizetype place = itemIndex - first;
    if (actions.at(first)->isSeparator())
        --place;
    if (place < 0 || place >= m_files.size())
        return;

    // A copy, because the list may be reordered or changed before the name is last used.
    const QString fileName = m_files.at(place);
    if (FileExists(fileName)) {
        if (place > 0) {
            m_files.move(place, 0);
            // The rebuild drops the clicked item from its menu, but its deletion is deferred, so
            // it can still be passed to OnMenuClick.
            UpdateMenu();
        }
        OnMenuClick(item, fileName);
        return;
    }
    // A handler, if set, takes the place of the built-in warning; the file leaves the list in both
    // cases.
    if (OnFileNotExist) {
        OnFileNotExist(item, fileName);
    } else {
        WarningBox(QStringLiteral("The file ...\n\"") + fileName + QStringLiteral("\"\nno longer exists."),
                   qobject_cast<QWidget*>(this->parent()));
    }
    // The list may have changed while the message was shown.
    if (const qsizetype at = m_files.indexOf(fileName); at >= 0)
        m_files.removeAt(at);
    UpdateMenu();
}
