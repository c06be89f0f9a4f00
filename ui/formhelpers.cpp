/*
 * Gives the forms their shared pictures, window alerts, file picking and silent check boxes as
 * free functions that keep no state between calls. Picking a file is the one longer path: the
 * filter text is turned into Qt's form, the dialog is sized and placed, then run modally, and the
 * result is written back through the caller's references. Filter conversion and placement are
 * separate functions that compute only from their arguments, so they can be used without a dialog.
 */
#include "ui/formhelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>

bool LoadPngResource(const QString& name, QLabel& picture)
{
    QPixmap pixmap;
    // Loaded into a local pixmap, so a failed load never touches the label.
    if (name.isEmpty() || !pixmap.load(QStringLiteral(":/png/") + name, "PNG"))
        return false;
    picture.setPixmap(pixmap);
    return true;
}

void FlashWindowUntilForeground(QWidget* window)
{
    // A duration of 0 keeps the alert up until the window becomes active.
    if (window)
        QApplication::alert(window, 0);
}

QStringList NameFiltersOf(const QString& filter)
{
    const QStringList parts =
        (filter.isEmpty() ? QStringLiteral("All files (*.*)|*.*") : filter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs; a last description without patterns is dropped. "Catalogs
    // (*.lrcat)|*.lrcat;*.db" becomes "Catalogs (*.lrcat *.db)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // "*.*" means every file; on Linux many have no point in their name.
        patterns.replaceInStrings(QRegularExpression(QStringLiteral("^\\*\\.\\*$")), QStringLiteral("*"));
        // Descriptions often name their patterns already ("Catalogs (*.lrcat)"); Qt adds them.
        QString text = parts[i].trimmed();
        // An opening bracket at position 0 is left alone, as cutting there would leave no
        // description.
        if (const qsizetype open = text.lastIndexOf(QLatin1Char('('));
            open > 0 && text.endsWith(QLatin1Char(')')))
            text = text.left(open).trimmed();
        filters.append(text + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters;
}

QPoint CenteredDialogPosition(const QSize& dialog, const QRect* target, const QRect& monitor)
{
    if (target)
        return {target->left() + (target->width() - dialog.width()) / 2,
                target->top() + (target->height() - dialog.height()) / 2};
    // A 600x400 dialog on a 1920x1080 monitor at 0,0 goes to 660,226.
    return {monitor.left() + (monitor.width() - dialog.width()) / 2,
            monitor.top() + (monitor.height() - dialog.height()) / 3};
}

bool OpenFileDialog(QString& fileName, QWidget* owner, const QString& filter, const QString& title,
                    const QString& initialFolder, QStringList* chosen)
{
    QFileDialog dialog(owner, title, initialFolder);
    // Qt's own dialog, so that it can be placed like every other dialog of the program.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(chosen ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFiltersOf(filter));
    // Only the name is preset; the folder shown comes from initialFolder.
    if (!fileName.isEmpty())
        dialog.selectFile(QFileInfo(fileName).fileName());

    // The owner when it is a window, else the active window; without either, the monitor.
    QWidget* targetWidget = owner ? owner->window() : QApplication::activeWindow();
    const QScreen* screen = targetWidget ? targetWidget->screen() : QApplication::primaryScreen();
    // Must precede the placement, which is computed from the dialog's size.
    dialog.adjustSize();
    const QRect targetRect = targetWidget ? targetWidget->frameGeometry() : QRect();
    const QRect monitor = screen ? screen->geometry() : QRect();
    dialog.move(CenteredDialogPosition(dialog.size(), targetWidget ? &targetRect : nullptr, monitor));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        // On cancel fileName is emptied, but chosen keeps what it held.
        fileName.clear();
        return false;
    }
    const QStringList files = dialog.selectedFiles();
    fileName = QDir::toNativeSeparators(files.first());
    if (chosen)
        *chosen = files;
    return true;
}

void SetCheckedSilently(QAbstractButton& box, bool checked)
{
    // Blocks all signals of the box and restores the earlier blocking state on return.
    const QSignalBlocker blocker(box);
    box.setChecked(checked);
}
