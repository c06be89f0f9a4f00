// The dialog that renames the file of one result in its folder.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TPyxImage;

// Made for one rename, UI thread only.
class TRenameFileForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRenameFileForm(QWidget* parent = nullptr);

    // Fills FilePath and the four edits from the file's full name.
    void SetFile(const QString& fullName);
    // FilePath + the new name and extension.
    QString NewFullName() const;

    // The command: asks for the new name of the image's file, renames it and gives the
    // record the new name. True when the file was renamed; the signature cache's keys are then
    // the caller's to move (RenameCacheKeys, off the UI thread).
    static bool RenameImage(TPyxImage& image, QWidget* owner);

    // The folder of the file, ending with "/".
    QString FilePath;
    QLineEdit* OldFileName = nullptr;
    QLineEdit* OldExt = nullptr;
    QLineEdit* NewFileName = nullptr;
    QLineEdit* NewExt = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void OKButtonClick();
};
