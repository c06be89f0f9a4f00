// The "Perform" command on the checked images.
#include "ui/fileactioncommand.h"

#include "core/fileactionresults.h"
#include "core/fileactions.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/deletefilesform.h"
#include "ui/yesnoform.h"

#include <QDir>

namespace {

QString WarningText(TPerformAction action, int count, const QString& destination)
{
    switch (action) {
    case paDeleteToRecycleBin:
        return QStringLiteral("Move %1 checked files to the trash?").arg(count);
    case paDelete:
        return QStringLiteral("Delete %1 checked files permanently? They cannot be brought back.").arg(count);
    case paMove:
        // The destination is filled in last, so a "%1" inside a folder name is not taken for a
        // placeholder.
        return QStringLiteral("Move %1 checked files to %2?").arg(count).arg(destination);
    case paCopy:
        return QStringLiteral("Copy %1 checked files to %2?").arg(count).arg(destination);
    }
    return {};
}

// Each line is formatted on its own and then appended, so percent signs in file names already
// listed are not touched by a later arg call.
QString WholeGroupText(const std::vector<const TPyxGroup*>& groups)
{
    QString text =
        QStringLiteral("Every file of the following groups is checked, so no file of them would be "
                       "left. Do you want to go on?\n\n");
    for (const TPyxGroup* group : groups) {
        text += QStringLiteral("Group %1:\n").arg(group->ID);
        for (const TPyxImage* image : *group)
            text += QStringLiteral("    %1\n").arg(image->FullName());
    }
    return text;
}

} // namespace

// Collects the checked images, checks the options, asks, runs the action and then removes the
// handled images from the results. Each early return leaves Ran false and RemovedImages 0, so the
// caller has nothing to update.
TPerformResult PerformFileAction(TPyxFinder& finder, TSettings& settings, QWidget* owner,
                                 const std::function<void()>& beforeRemoval)
{
    TPerformResult result;
    const std::vector<TPyxImage*> images = CheckedImages(finder);
    if (images.empty()) {
        WarningBox(QStringLiteral("No files are checked."), owner);
        return result;
    }
    TFileActionOptions options;
    options.Action = settings.PerformAction;
    options.Destination = settings.MoveToFolder;
    options.KeepFolderStructure = settings.KeepFolderStructure;
    options.DeleteEmptyFolders = settings.DeleteEmptyFolders;
    if (settings.EnableSidecars)
        options.SidecarExts = settings.SidecarExtList;
    for (const TFolderEntry& folder : finder.Folders)
        options.RootFolders.append(folder.Path);
    options.KeepFiles = UncheckedFileNames(finder);
    // Comes before the questions, so the user is not asked to confirm an action that would be
    // refused.
    const QString refused = TFileAction::CheckOptions(options);
    if (!refused.isEmpty()) {
        ErrorBox(refused, owner);
        return result;
    }
    const QString destination = QDir::toNativeSeparators(options.Destination);

    // Copying removes nothing, so only the actions that take files away ask first.
    if (options.Action != paCopy && settings.ShowMoveWarning) {
        bool hide = false;
        // The tick counts only together with a yes, since a no returns before hide is read. The
        // one flag covers recycling, deleting and moving.
        if (!TYesNoForm::Ask(WarningText(options.Action, static_cast<int>(images.size()), destination), owner,
                             QStringLiteral("Do not show this warning again"), &hide))
            return result;
        if (hide)
            settings.ShowMoveWarning = false;
    }
    // Has its own setting and comes in addition to the first question, so hiding that one does not
    // silence this one.
    if (options.Action != paCopy && settings.ShowDelWholeGroupWarning) {
        const auto whole = FullyCheckedGroups(finder);
        if (!whole.empty() && !TYesNoForm::Ask(WholeGroupText(whole), owner))
            return result;
    }

    TFileAction action(options, ScannedFiles(images));
    {
        // The form works on the action, so the block ends the form's life while the action still
        // exists.
        TDeleteFilesForm form(action, options.Action, owner);
        form.exec();
        result.Summary = form.StatusLineText();
    }
    // Must come before DoneCount and Items are read, so that they describe a finished run.
    action.Wait();
    result.Ran = true;
    // The last moment for views to let go of their image pointers, because the next call frees the
    // images. With a DoneCount of 0 the views are left alone.
    if (beforeRemoval && options.Action != paCopy && action.DoneCount() > 0)
        beforeRemoval();
    result.RemovedImages = RemoveHandledImages(finder, images, action.Items(), options.Action);
    return result;
}
