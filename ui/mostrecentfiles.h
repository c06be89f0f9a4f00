// A short list of recently used files: kept in the settings store, shown as numbered menu items.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;

// UI thread only. The list is most recent first; Add, a click on an entry and loading change it
// in memory, and it is written back to the store when the object is destroyed (with a RegPath).
class TMostRecentFiles : public QObject
{
    Q_OBJECT
public:
    // Every menu item the list makes carries this in its data, so it finds its own among others.
    static constexpr int MenuItemTag = 0xBAD1DEA;

    // The entry's file exists (item: the clicked menu item; it is freed later, not at once).
    using TFileEvent = std::function<void(QAction* item, const QString& fileName)>;

    explicit TMostRecentFiles(QObject* owner = nullptr);
    // Stores the list when RegPath is set; a store that refuses the write is passed over.
    ~TMostRecentFiles() override;

    int MaxFiles() const { return m_maxFiles; }
    // 0 becomes 1, anything above 8 becomes 8. The list itself is shortened by the next Add.
    void SetMaxFiles(int value);
    int MenuPosition() const { return m_menuPosition; }
    void SetMenuPosition(int value) { m_menuPosition = value; }
    QMenu* OwnerMenuItem() const { return m_ownerMenuItem; }
    // The submenu whose items show the list; without one nothing is shown and Add does nothing.
    void SetOwnerMenuItem(QMenu* menu);
    QMenu* OwnerMenu() const { return m_ownerMenu; }
    // An optional second menu that gets copies of the same items.
    void SetOwnerMenu(QMenu* menu);
    QString RegPath() const { return m_regPath; }
    // A key of the settings store; a non-blank one loads the list from it at once.
    void SetRegPath(const QString& path);
    bool ShowFullPath() const { return m_showFullPath; }
    void SetShowFullPath(bool on);
    bool RemoveMissingFiles = false;
    const QStringList& FileList() const { return m_files; }

    TFileEvent OnMenuClick;
    TFileEvent OnFileNotExist;

    // Values "MRU1" up to "MRU<MaxFiles>" of RegPath; loading stops at the first missing value
    // and skips blank ones.
    void LoadFromRegistry();
    // Writes every place up to MaxFiles, empty beyond the list. Raises TSettingsStoreError
    // when the store refuses a value.
    void SaveToRegistry() const;
    // Puts fileName at the top. Names compare exactly, as the file system tells files apart.
    void Add(const QString& fileName);
    void UpdateMenu();
    // What a click on an entry's menu item does.
    void MenuItemClicked(QAction* item);

private:
    QAction* MakeItem(QMenu* menu, const QString& caption, bool separator);

    QStringList m_files;
    int m_maxFiles = 4;
    int m_menuPosition = 0;
    QPointer<QMenu> m_ownerMenuItem;
    QPointer<QMenu> m_ownerMenu;
    QString m_regPath;
    bool m_showFullPath = false;
};
