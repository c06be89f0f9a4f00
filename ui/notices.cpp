// The notices with a "don't show this message again" box.
#include "ui/notices.h"

#include "core/apptexts.h"
#include "ui/controls/messagedlg.h"
#include "ui/controls/messageform.h"

#include <QApplication>
#include <QPalette>

namespace {

// Shared by both notices, so they differ only in type, item name and text. The item name is
// converted as Latin-1 and must stay within it. The call blocks until the dialog is closed, and
// the result tells nothing about how it was closed, only how the box stood.
bool ShowNotice(QObject* owner, TMsgDlgType type, const char* item, const QString& text)
{
    TMessageDlg dialog(owner);
    dialog.SetColor(QApplication::palette().color(QPalette::Button));
    dialog.SetCheckBox(true);
    // No ini file: the component reads and writes nothing, the caller keeps the box's state.
    dialog.SetIniSection(RegistryPath);
    dialog.SetIniItem(QString::fromLatin1(item));
    dialog.Execute(text, type, MsgDlgButtons({mbOK}), 0);
    // Read after Execute has returned and before the local dialog is destroyed.
    return dialog.DontShowState();
}

} // namespace

bool ShowLightroomWarning(QObject* owner)
{
    return ShowNotice(owner, mtWarning, "HideLightroomWarningMsg",
                      QStringLiteral("After completing your move/delete operations, perform the following "
                                     "actions in order to refresh the missing entries:\n\n"
                                     "- Start Adobe Lightroom\n"
                                     "- Select all catalog folders\n"
                                     "- Select \"Synchronize Folder...\" from the popup menu"));
}

bool ShowPreserveGroupsNotice(QObject* owner)
{
    // The text quotes the "Columns" tab and the caption of the group order check box in
    // ui/optionsform.cpp word for word. Renaming either there means changing it here too.
    return ShowNotice(owner, mtInformation, "HidePreserveGroupsWarning",
                      QStringLiteral("Items are sorted without breaking the groups.\nIf you want to sort "
                                     "regardless of the groups, go to File->Options->Columns and un-tick "
                                     "\"Preserve group integrity on sort\"."));
}
