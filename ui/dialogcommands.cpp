#include "ui/dialogcommands.h"

#include "core/pyxfinder.h"
#include "core/settings.h"
#include "ui/autocheckpanel.h"
#include "ui/comparefoldersform.h"
#include "ui/controls/progressbar.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/excludeform.h"
#include "ui/filterform.h"
#include "ui/folderlistmodel.h"
#include "ui/mainform.h"
#include "ui/mainpreviews.h"
#include "ui/optionsform.h"
#include "ui/quickcheckform.h"
#include "ui/searchform.h"
#include "ui/selectcatalogform.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

namespace {

void showOptions(TMainForm& form)
{
    TOptionsForm dialog(&form);
    dialog.CacheFolderCheck = [&form](const QString& folder) { return form.EnsureCacheFolder(folder); };
    dialog.ApplyToMainWindow = [&form] {
        form.DupGrid->ApplyColumnVisibility();
        form.DupGrid->viewport()->update();
        form.FillCacheList();
    };
    dialog.exec();
    // Whatever the answer, the multi-preview follows the options as they now stand.
    form.Previews->ApplyThumbnailOptions();
}

void showQuickCheck(TMainForm& form)
{
    TQuickCheckForm dialog(&form);
    // The main window's own check commands, so the grid, the checked-files line, the title and
    // the multi-preview follow every rule command.
    dialog.Host.CheckStatesChanged = [&form] { form.CheckStatesChangedElsewhere(); };
    dialog.Host.SelectImages = [&form](const std::vector<TPyxImage*>& images) { form.SelectImages(images); };
    dialog.Host.CheckAll = [&form] { form.CheckSelectedMenuClick(nullptr); };
    dialog.Host.UncheckAll = [&form] { form.ClearButtonClick(); };
    dialog.Host.Refill = [&form] { form.DoAutoSelect2(assNone); };
    dialog.exec();
}

} // namespace

void ConnectDialogCommands(TMainForm& form)
{
    QObject::connect(form.ActionOptions, &QAction::triggered, &form, [&form] { showOptions(form); });

    QObject::connect(form.AutoCheckPanel, &TAutoCheckPanel::ExcludeDialogRequested, &form, [&form] {
        TExcludeForm dialog(&form);
        dialog.exec();
    });

    // The dialog decides whether the filter stays on: Esc keeps it, Cancel switches it off.
    form.ShowFilterDialog = [&form] {
        TFilterForm dialog(&form);
        dialog.exec();
        return Settings && Settings->Filter.Enabled;
    };
    QObject::connect(form.FilterAction, &QAction::triggered, &form,
                     [&form] { form.FilterToolButtonClick(); });

    // Quick Check opens only over results.
    form.ShowQuickCheckDialog = [&form] { showQuickCheck(form); };
    QObject::connect(form.QuickCheckAction, &QAction::triggered, &form,
                     [&form] { form.QuickCheckToolButtonClick(); });

    QObject::connect(form.SearchAction, &QAction::triggered, &form, [&form] {
        TSearchForm dialog(&form);
        if (dialog.exec() != QDialog::Accepted)
            return;
        Finder->ImageSearchMode = true;
        form.ActionStartScanExecute(form.SearchToolButton);
    });

    QObject::connect(form.ScanLightroomAction, &QAction::triggered, &form, [&form] {
        TSelectCatalogForm dialog(&form);
        // The catalog is read on a worker: the window's status bar says so meanwhile.
        QObject::connect(&dialog, &TSelectCatalogForm::ReadingCatalog, &form, [&form](bool reading) {
            form.StatusText->setText(reading ? QStringLiteral("Reading Lightroom catalog...") : QString());
            form.ProgressBar->SetStyle(reading ? pbstMarquee : pbstNormal);
        });
        if (dialog.exec() == QDialog::Accepted)
            form.ActionStartScanExecute(form.ScanLightroomToolButton);
    });

    // Created on first use as a child of the window and kept for the run, so the folders stay
    // as the user left them.
    QObject::connect(form.ActionCompareFolders, &QAction::triggered, &form, [&form] {
        auto* dialog = form.findChild<TCompareFoldersForm*>(QStringLiteral("CompareFoldersForm"),
                                                            Qt::FindDirectChildrenOnly);
        if (!dialog)
            dialog = new TCompareFoldersForm(&form);
        if (dialog->exec() != QDialog::Accepted)
            return;
        form.FoldersModel->Reload();
        if (const QString& listed = dialog->ListedTarget(); !listed.isEmpty() && Finder)
            for (std::size_t row = 0; row < Finder->Folders.size(); ++row)
                if (Finder->Folders[row].Path == listed) {
                    form.FoldersGrid->selectRow(int(row));
                    form.FoldersGrid->scrollTo(form.FoldersModel->index(int(row), 2));
                    break;
                }
        form.ActionStartScanExecute(form.ActionCompareFolders);
    });
}
