// Answers the multi-folder picker from inside the modal loop it runs.
#pragma once

#include "ui/browseforfoldersform.h"
#include "ui/foldertreemodel.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <utility>

// Armed before the click that opens the picker: once it shows, records the folder it starts
// in, checks the folders of Check and presses OK.
struct TFolderPickerAnswer
{
    explicit TFolderPickerAnswer(QStringList check) : Check(std::move(check)) {}

    QStringList Check;
    bool Shown = false;
    QString StartedAt;

    void Arm()
    {
        QTimer::singleShot(0, [this] {
            auto* picker = qobject_cast<TBrowseForFoldersForm*>(QApplication::activeModalWidget());
            if (!picker)
                return;
            Shown = true;
            StartedAt = picker->SelectedPath();
            for (const QString& folder : Check)
                picker->Model->SetFolderChecked(folder, true);
            QTest::mouseClick(picker->OKButton, Qt::LeftButton);
        });
    }
};
