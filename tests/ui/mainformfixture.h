// The main window's tests' shared set-up: a fresh settings store, the boxes recorded and
// answered, a shown window whose own questions are answered, and a scan of a folder awaited.
#pragma once

#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/uitestutils.h"
#include "tests/ui/waitfor.h"
#include "ui/fileactionbox.h"
#include "ui/mainform.h"
#include "ui/yesnoform.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

enum class TShapes
{
    Ellipses,
    Rectangles
};

// Random shapes on a random background, different for every seed.
inline QImage ShapesImage(quint32 seed, TShapes shapes = TShapes::Ellipses)
{
    QRandomGenerator random(seed);
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(random.bounded(360), 60 + random.bounded(150), 60 + random.bounded(190)));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 10; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)));
        const QRect rect(random.bounded(200), random.bounded(150), 20 + random.bounded(100),
                         20 + random.bounded(75));
        if (shapes == TShapes::Ellipses)
            painter.drawEllipse(rect);
        else
            painter.drawRect(rect);
    }
    return image;
}

// Presses the file-action box's "Perform" button and answers its question Yes.
inline void PerformAnsweringYes(TFileActionBox& box)
{
    QTimer timer;
    WhenModal(timer, [](QWidget* modal) {
        if (auto* question = qobject_cast<TYesNoForm*>(modal))
            QTest::mouseClick(question->YesButton, Qt::LeftButton);
        return false;
    });
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
    timer.stop();
}

// A shown main window on an empty settings store; every box is recorded in boxes and answered
// with answer, and the window's own questions (cache name, summary, countdown, unsaved results)
// are answered without a dialog.
class TMainFormFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        AbortScan = false;
        SetMessageBoxHook([this](TMessageBoxKind, const QString&, const QString& text, QObject*) {
            boxes << text;
            return answer;
        });
        form = std::make_unique<TMainForm>();
        form->AskCacheName = [](QString&) { return false; };
        form->ShowSummary = [](const QStringList&) {};
        form->RunCountdown = [] { return false; };
        form->AskUnsavedResults = [] { return 1; };
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        SetMessageBoxHook({});
        AbortScan = false;
    }

    // Adds folder through the folder button and scans it without a cache, until the scan is over.
    void ScanFolder(const QString& folder)
    {
        form->PickFolders = [folder](const QString&) { return QStringList{folder}; };
        QTest::mouseClick(form->findChild<QPushButton*>("AddFolderButton"), Qt::LeftButton);
        auto* combo = form->findChild<QComboBox*>("DBComboBox");
        combo->setCurrentIndex(combo->findText("< No Cache >"));
        QTest::mouseClick(form->findChild<QToolButton*>("StartScanToolButton"), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));
    }

    // Fills folder with distinct pictures (seeds from firstSeed on) and two pairs of exact
    // copies, "a.png" and "b.png" each with its " copy", then scans it.
    void ScanFolderWithCopies(const QString& folder, int distinct, quint32 firstSeed)
    {
        QDir().mkpath(folder);
        for (int i = 0; i < distinct; ++i)
            ASSERT_TRUE(
                ShapesImage(firstSeed + quint32(i)).save(folder + QStringLiteral("img%1.png").arg(i)));
        ASSERT_TRUE(ShapesImage(7).save(folder + "a.png"));
        ASSERT_TRUE(QFile::copy(folder + "a.png", folder + "a copy.png"));
        ASSERT_TRUE(ShapesImage(8).save(folder + "b.png"));
        ASSERT_TRUE(QFile::copy(folder + "b.png", folder + "b copy.png"));
        ASSERT_NO_FATAL_FAILURE(ScanFolder(folder));
    }

    std::unique_ptr<TMainForm> form;
    QStringList boxes;
    bool answer = true;
};
