// The properties of a result's file: the file manager's own properties window where one is
// on the session bus, else a small dialog with the file's name, folder, size, dimensions and
// date.
#pragma once

#include "ui/fixeddialog.h"

class QLabel;
class QPushButton;
class TPyxImage;

// Shows the image's values as they are on the disk now (size and date); the dimensions are
// those the scan read, since the window never decodes. A file gone since the scan shows the
// scan's values and says so.
class TFilePropertiesForm : public TFixedDialog
{
    Q_OBJECT

public:
    TFilePropertiesForm(const TPyxImage& image, QWidget* parent = nullptr);

    QLabel* FileNameLabel = nullptr;
    QLabel* FolderLabel = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* DimensionsLabel = nullptr;
    QLabel* DateLabel = nullptr;
    // Empty and hidden while the file exists.
    QLabel* NoteLabel = nullptr;
    QPushButton* CloseButton = nullptr;
};

// Asks a file manager on the session bus to show the file's properties; false when none
// answered (no session bus, no file manager, or it refused).
bool AskFileManagerForProperties(const QString& fileName);

// The file manager's properties of the image's file, or our dialog (modal, owned by owner)
// where no file manager answers.
void ShowImageProperties(const TPyxImage& image, QWidget* owner);
