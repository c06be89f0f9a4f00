// The options dialog: the program-wide settings of process, cache, display, compare variants,
// file types and results-grid columns.
#pragma once

#include "ui/fixeddialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QTabWidget;

// Created for one use by the main window on the UI thread, shown modally. OK takes the
// controls over into Settings and saves them; Cancel takes nothing over (but see OK's order:
// a step that stops leaves the earlier steps' values in Settings).
class TOptionsForm : public TFixedDialog
{
    Q_OBJECT

public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    // The main window's part of OK, run before the settings are saved: column visibility and
    // auto-size, repainting the results, refilling the cache list.
    std::function<void()> ApplyToMainWindow;
    // Whether the codec of a file-type item is present; the settings' probes by default.
    std::function<bool(int item)> CodecAvailable;
    // Asks for a folder (caption, start folder or empty); the folder picker by default.
    std::function<QString(const QString& caption, const QString& start)> BrowseFolder;
    // The cache-folder check of the main window; EnsureCacheFolder by default.
    std::function<bool(const QString& folder)> CacheFolderCheck;

    // True when the folder, trimmed, is not empty and exists or could be made; otherwise an
    // error box that says why, and false.
    static bool EnsureCacheFolder(const QString& folder);

    // The text shown for item i of the file types, and its caption.
    static QString ExtensionText(int item);
    static QString TypeCaption(int item);
    // The codec notice for a file-type item whose codec is missing.
    static QString CodecNotice(int item);

    void FormShow();
    void OKButtonClick();
    void DefaultButtonClick();
    void CacheFolderButtonClick();
    void SelectAllButtonClick();
    void DeselectAllClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FileTypesListBoxClick(QListWidgetItem* item);
    void FileTypesListBoxClickCheck(QListWidgetItem* item);
    void PrecisionLevelMouseEnter();
    QWidget* MakeGeneralTab();
    QWidget* MakeFileTypesTab();
    QWidget* MakeColumnsTab();

    QTabWidget* m_tabs = nullptr;
    QComboBox* m_priority = nullptr;
    QLineEdit* m_cacheFolder = nullptr;
    QLineEdit* m_sidecarExts = nullptr;
    QComboBox* m_precisionLevel = nullptr;
    QListWidget* m_fileTypes = nullptr;
    QPlainTextEdit* m_extMemo = nullptr;
    QCheckBox* m_visibleColumns[7] = {};
    QCheckBox* m_autoSizeColumns[7] = {};
    bool m_filling = false;
    bool m_shown = false;
};
