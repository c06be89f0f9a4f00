// The results grid's commands that reach the disk or the desktop: Delete from Disk (to the
// trash) and Properties; and the status bar while the grid re-sorts the groups.
#include "ui/mainform.h"

#include "core/fileactionresults.h"
#include "core/fileactions.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/controls/progressbar.h"
#include "ui/controls/taskbarprogress.h"
#include "ui/deletefilesform.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/fileactionbox.h"
#include "ui/filepropertiesform.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <unordered_set>

namespace {

// The images of the selected rows, top to bottom, each once.
std::vector<TPyxImage*> SelectedGridImages(const TDupGrid& grid)
{
    std::vector<TPyxImage*> images;
    const QItemSelectionModel* selection = grid.selectionModel();
    if (!selection)
        return images;
    std::unordered_set<const TPyxImage*> seen;
    for (int row = 0; row < grid.Model()->rowCount(); ++row)
        if (selection->isRowSelected(row, QModelIndex()))
            if (TPyxImage* image = grid.Model()->ImageAt(row); image && seen.insert(image).second)
                images.push_back(image);
    return images;
}

// The groups whose every member is among images: trashing them leaves nothing of the group.
std::vector<const TPyxGroup*> WholeGroups(const TPyxFinder& finder, const std::vector<TPyxImage*>& images)
{
    const std::unordered_set<const TPyxImage*> chosen(images.begin(), images.end());
    std::vector<const TPyxGroup*> groups;
    for (const auto& group : finder.Groups)
        if (group->Count() > 0 && std::all_of(group->begin(), group->end(),
                                              [&](const TPyxImage* i) { return chosen.count(i) != 0; }))
            groups.push_back(group.get());
    return groups;
}

QString ConfirmText(const std::vector<TPyxImage*>& images, const std::vector<const TPyxGroup*>& whole)
{
    QString text =
        images.size() == 1
            ? QStringLiteral("Do you want to move \"%1\" to the trash?").arg(images.front()->FullName())
            : QStringLiteral("Do you want to move the %1 selected files to the trash?").arg(images.size());
    if (!whole.empty()) {
        QStringList ids;
        for (const TPyxGroup* group : whole)
            ids << QString::number(group->ID);
        text += QStringLiteral("\n\nEvery file of group %1 is selected, so no file of it would be left.")
                    .arg(ids.join(QStringLiteral(", ")));
    }
    return text;
}

} // namespace

void TMainForm::createGridCommands()
{
    connect(DupGrid->DeleteFromDiskMenu, &QAction::triggered, this, &TMainForm::DeleteFromDiskMenuClick);
    connect(DupGrid, &TDupGrid::PreparingResults, this, [this](bool busy) {
        if (busy) {
            ProgressBar->SetStyle(pbstMarquee);
            StatusText->setText(QStringLiteral("Preparing results..."));
        } else {
            StatusText->clear();
            ProgressBar->SetStyle(pbstNormal);
            ProgressBar->SetPosition(0);
            TaskbarListProgress->SetMarquee(false);
            TaskbarListProgress->Refresh();
        }
        // The sort runs on this thread: the status bar shows before it starts.
        statusBar()->repaint();
    });
}

void TMainForm::DeleteFromDiskMenuClick()
{
    if (!Finder || !Settings || ScanRunning())
        return;
    const std::vector<TPyxImage*> images = SelectedGridImages(*DupGrid);
    if (images.empty())
        return;
    const std::vector<const TPyxGroup*> whole =
        Settings->ShowDelWholeGroupWarning ? WholeGroups(*Finder, images) : std::vector<const TPyxGroup*>{};
    if (!ConfirmBox(ConfirmText(images, whole), this))
        return;

    // Always the trash: this command never deletes for good, whatever the Perform action is.
    TFileActionOptions options;
    options.Action = paDeleteToRecycleBin;
    if (Settings->EnableSidecars)
        options.SidecarExts = Settings->SidecarExtList;
    for (const TFolderEntry& folder : Finder->Folders)
        options.RootFolders.append(folder.Path);
    const std::unordered_set<const TPyxImage*> chosen(images.begin(), images.end());
    for (const auto& group : Finder->Groups)
        for (const TPyxImage* image : *group)
            if (chosen.count(image) == 0)
                options.KeepFiles.append(image->FullName());

    TFileAction action(options, ScannedFiles(images));
    QString summary;
    {
        // Failures stay listed in it, each with its reason, until the user closes it.
        TDeleteFilesForm form(action, options.Action, this);
        form.exec();
        summary = form.StatusLineText();
    }
    action.Wait();
    if (action.DoneCount() == 0) {
        StatusText->setText(summary);
        return;
    }

    // Only the rows whose files went leave; the rest keep their places and check states.
    const int kept = DupGrid->SelectedRow();
    emit DupGrid->ImagesAboutToBeRemoved();
    DupGrid->Clear();
    RemoveHandledImages(*Finder, images, action.Items(), options.Action);
    DoAutoSelect2(assNone);
    const int rows = DupGridRowCount();
    if (rows > 0)
        DupGrid->SelectRow(std::clamp(kept, 0, rows - 1));
    StatusText->setText(summary);
}

void TMainForm::PropertiesMenuClick()
{
    if (const TPyxImage* image = DupGrid->CurrentImage())
        ShowImageProperties(*image, this);
}
