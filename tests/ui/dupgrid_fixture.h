// Hand-made scan results for the results-grid tests: groups of image records in an engine.
#pragma once

#include "core/pyxfinder.h"
#include "core/pyximage.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// One image of a made-up result. Times are FILETIME ticks; 0 leaves a default.
struct TImageSpec
{
    const char* FullName;
    std::int64_t Size = 100;
    std::int32_t Width = 100;
    std::int32_t Height = 100;
    TFileTime Time = 0;
    float Similarity = 0.0f;
    std::uint8_t CheckState = 0;
};

// A date in FILETIME ticks: seconds after 2020-01-01 00:00 UTC.
constexpr TFileTime TimeAt(std::int64_t seconds)
{
    return (13222310400LL + seconds) * 10'000'000LL;
}

// Adds the groups to finder in order, numbering them from 1 (or from the existing count).
inline void BuildGroups(TPyxFinder& finder, const std::vector<std::vector<TImageSpec>>& groups)
{
    for (const auto& specs : groups) {
        auto group = std::make_unique<TPyxGroup>();
        for (const TImageSpec& spec : specs) {
            auto image = std::make_unique<TPyxImage>(QString::fromUtf8(spec.FullName), spec.Size,
                                                     spec.Time ? spec.Time : TimeAt(0));
            image->FileSize = spec.Size;
            image->Width = spec.Width;
            image->Height = spec.Height;
            image->Similarity = spec.Similarity;
            image->CheckState = spec.CheckState;
            image->Group.store(group.get());
            group->Add(image.get());
            finder.Images.push_back(std::move(image));
        }
        finder.Groups.push_back(std::move(group));
        finder.Groups.back()->ID = static_cast<std::int32_t>(finder.Groups.size());
    }
}

// "a,b|c": the file names of the rows, a bar where the group changes from one row to the next.
template <typename TModel> std::string RowLayout(const TModel& model)
{
    std::string text;
    const TPyxGroup* previous = nullptr;
    for (int row = 0; row < model.rowCount(); ++row) {
        const TPyxImage* image = model.ImageAt(row);
        if (row > 0)
            text += image->Group.load() == previous ? ',' : '|';
        previous = image->Group.load();
        text += image->FileName.toStdString();
    }
    return text;
}

// The check states of the rows, one digit each.
template <typename TModel> std::string RowChecks(const TModel& model)
{
    std::string text;
    for (int row = 0; row < model.rowCount(); ++row)
        text += static_cast<char>('0' + model.ImageAt(row)->CheckState);
    return text;
}
