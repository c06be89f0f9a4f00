// Results for the previews' tests: real image files in a temporary folder, their records
// in groups, and rows over them that behave as the results grid does.
#pragma once

#include "core/pyximage.h"
#include "tests/testsupport.h"
#include "ui/resultrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// Copies named test images into a temporary folder, makes an image record for each copy and a
// group for each inner list, and answers the grid interface from a flat row vector. Images and
// Groups own the records, while Rows and the groups hold plain pointers into them, so a removed
// row leaves its record alive for later checks. The selection is the focused row alone, and the
// removal commands act on that row and then put the focus right.
class TFakeResults : public TResultRows
{
public:
    // groups: per group the test files that make it, copied under distinct names.
    explicit TFakeResults(const std::vector<std::vector<const char*>>& groups)
    {
        int n = 0;
        for (const auto& files : groups) {
            auto group = std::make_unique<TPyxGroup>();
            group->ID = static_cast<std::int32_t>(Groups.size()) + 1;
            for (const char* file : files) {
                const QString suffix = QFileInfo(QString::fromLatin1(file)).suffix();
                // The counter runs on across the groups, so a file listed twice still gets two
                // copies, such as image1.jpg and image2.jpg.
                const QString copy = Folder.filePath(QStringLiteral("image%1.%2").arg(++n).arg(suffix));
                QFile::copy(TestDataFile(file), copy);
                auto image = std::make_unique<TPyxImage>(copy, 0, 0);
                image->Group = group.get();
                group->Add(image.get());
                Rows.push_back(image.get());
                Images.push_back(std::move(image));
            }
            Groups.push_back(std::move(group));
        }
    }

    int RowCount() const override { return static_cast<int>(Rows.size()); }
    int FocusedRow() const override { return Focused; }
    int SelectedRowCount() const override { return Focused >= 0 ? 1 : 0; }
    TPyxImage* RowImage(int row) const override
    {
        return row >= 0 && row < RowCount() ? Rows[static_cast<std::size_t>(row)] : nullptr;
    }
    void SelectRow(int row) override
    {
        // A row out of range clears the focus to -1, and the callback runs even when the row did
        // not change.
        Focused = row >= 0 && row < RowCount() ? row : -1;
        if (OnFocusChanged)
            OnFocusChanged();
    }
    void ImageCheckChanged(TPyxImage* image) override { CheckChanges.push_back(image); }
    void RemoveSelectedFromList() override
    {
        if (Focused < 0)
            return;
        TPyxImage* image = Rows[static_cast<std::size_t>(Focused)];
        Rows.erase(Rows.begin() + Focused);
        if (TPyxGroup* group = image->Group.load())
            group->Remove(image);
        ++Removals;
        // The focus keeps its index and so moves to the row that followed. Removing row 2 of three
        // leaves two rows and focus 1; removing a single row leaves -1.
        if (Focused >= RowCount())
            Focused = RowCount() - 1;
    }
    bool CommandsAsk() const override { return Asks; }
    void DeleteSelectedFromDisk() override
    {
        if (Focused >= 0)
            QFile::remove(Rows[static_cast<std::size_t>(Focused)]->FullName());
        // The file goes first because its name is found through the focused row, which this call
        // drops. Deleting a focused row therefore raises both Removals and Deletions.
        RemoveSelectedFromList();
        ++Deletions;
    }

    QTemporaryDir Folder;
    std::vector<std::unique_ptr<TPyxImage>> Images;
    std::vector<std::unique_ptr<TPyxGroup>> Groups;
    std::vector<TPyxImage*> Rows;
    int Focused = -1;
    std::function<void()> OnFocusChanged;
    std::vector<TPyxImage*> CheckChanges;
    int Removals = 0;
    int Deletions = 0;
    // The commands stand for a grid whose commands put their own question.
    bool Asks = false;
};
