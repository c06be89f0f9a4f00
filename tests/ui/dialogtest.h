// Helpers of the dialog tests: a private settings object, the boxes the dialog shows, and
// finding controls by object name.
#pragma once

#include "core/messageboxes.h"
#include "core/settings.h"
#include "tests/scan_testtree.h"
#include "tests/testsupport.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

// Records every box instead of showing it; ConfirmBox answers from Answers (No when empty).
class TBoxRecorder
{
public:
    struct TBox
    {
        TMessageBoxKind Kind;
        QString Text;
    };

    TBoxRecorder()
    {
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            Boxes.push_back({kind, text});
            if (Answers.empty())
                return false;
            const bool answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
    }
    ~TBoxRecorder() { SetMessageBoxHook({}); }

    QStringList Texts() const
    {
        QStringList texts;
        for (const TBox& box : Boxes)
            texts.append(box.Text);
        return texts;
    }
    void Clear() { Boxes.clear(); }

    std::vector<TBox> Boxes;
    std::deque<bool> Answers;
};

// Every test starts on an empty settings store with a fresh settings object.
class TDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        Settings = new TSettings;
    }
    void TearDown() override
    {
        delete Settings;
        Settings = nullptr;
        ClearUserSettings();
    }

    // The settings as the store holds them now.
    static std::unique_ptr<TSettings> Stored() { return std::make_unique<TSettings>(); }

    TBoxRecorder boxes;
};

template <class T> T* Control(QWidget& form, const char* name)
{
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}
