#include "ui/dialogcommands.h"

#include "core/pyxfinder.h"
#include "core/settings.h"
#include "ui/autocheckpanel.h"
#include "ui/comparefoldersform.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/excludeform.h"
#include "ui/filterform.h"
#include "ui/folderlistmodel.h"
#include "ui/mainform.h"
#include "ui/optionsform.h"
#include "ui/quickcheckform.h"
#include "ui/searchform.h"
#include "ui/selectcatalogform.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QToolButton>

namespace {

void updateFilterAction(TMainForm& form)
{
    const bool on = Settings && Settings->Filter.Enabled;
    form.FilterAction->setChecked(on);
    form.FilterAction->setIconText(on ? QStringLiteral("Filter is ON") : QStringLiteral("Filter is OFF"));
}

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
}

void showQuickCheck(TMainForm& form)
{
    TQuickCheckForm dialog(&form);
    TDupGrid* grid = form.DupGrid;
    dialog.Host.CheckStatesChanged = [grid] {
        grid->RefreshCheckStates();
        emit grid->CheckStatesChanged();
    };
    dialog.Host.SelectImages = [grid](const std::vector<TPyxImage*>& images) {
        grid->clearSelection();
        for (const TPyxImage* image : images) {
            const int row = grid->Model()->RowOf(image);
            if (row >= 0)
                grid->selectionModel()->select(grid->Model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        grid->viewport()->update();
    };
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

    QObject::connect(form.FilterAction, &QAction::triggered, &form, [&form](bool on) {
        if (!Settings)
            return;
        Settings->Filter.Enabled = on;
        if (on) {
            TFilterForm dialog(&form);
            dialog.exec();
        }
        updateFilterAction(form);
    });

    QObject::connect(form.QuickCheckAction, &QAction::triggered, &form, [&form] { showQuickCheck(form); });

    QObject::connect(form.SearchAction, &QAction::triggered, &form, [&form] {
        TSearchForm dialog(&form);
        if (dialog.exec() != QDialog::Accepted)
            return;
        Finder->ImageSearchMode = true;
        form.ActionStartScanExecute(form.SearchToolButton);
    });

    QObject::connect(form.ScanLightroomAction, &QAction::triggered, &form, [&form] {
        TSelectCatalogForm dialog(&form);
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
        form.ActionStartScanExecute(form.ActionCompareFolders);
    });
}
