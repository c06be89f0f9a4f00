/*
 * Lets the user pick a folder in Qt's own file dialog, placed over the owner window by a separate
 * calculation that needs no widgets.
 */
#include "ui/folderbrowser.h"

#include "core/fileutils.h"
#include "core/specialfolders.h"
#include "ui/messageboxwindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>

#include <algorithm>

QPoint BrowseDialogPosition(const QSize& dialog, const QRect& mainForm, const QRect& screen)
{
    // A 400 wide dialog over a window at 100 that is 800 wide lands at 100 + 200 = 300.
    int left = mainForm.left() + (mainForm.width() - dialog.width()) / 2;
    int top = mainForm.top() + (mainForm.height() - dialog.height()) / 2;
    left = std::max(left, 0);
    top = std::max(top, 0);
    if (left + dialog.width() > screen.width())
        left = screen.width() - dialog.width();
    if (top + dialog.height() > screen.height())
        top = screen.height() - dialog.height();
    return {left, top};
}

QString BrowseForFolder(const QString& caption, int root, const QString& initialFolder)
{
    QString start = initialFolder;
    if (start.isEmpty())
        start = root != 0 ? SpecialFolder(root) : QDir::rootPath();
    QWidget* owner = DialogOwner(nullptr);
    QFileDialog dialog(owner, caption, start);
    // Qt's own dialog is used, so that the size and position set below apply to it. The option is
    // set before the other properties.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (owner) {
        dialog.adjustSize();
        const QScreen* screen = owner->screen();
        dialog.move(BrowseDialogPosition(dialog.size(), owner->frameGeometry(),
                                         screen ? screen->geometry() : QRect()));
    }
    // Cancelling and an empty selection both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return IncludeTrailingPathDelimiter(dialog.selectedFiles().first());
}
