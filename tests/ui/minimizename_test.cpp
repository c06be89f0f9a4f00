// Shortening a full file name for a label: leading folders give way first, then the root,
// and the file name always stays whole.
#include "ui/minimizename.h"

#include <gtest/gtest.h>

namespace {

struct TNameCase
{
    const char* Name;
    int Width; // in characters
    const char* Expected;
};
constexpr TNameCase NameCases[] = {
    {"fits", 100, "/home/anna/Photos/2024/rose.jpg"},
    {"first_folder_goes", 30, "/.../anna/Photos/2024/rose.jpg"},
    {"two_folders_go", 25, "/.../Photos/2024/rose.jpg"},
    {"last_folder_kept_while_it_fits", 19, "/.../2024/rose.jpg"},
    {"no_folder_left", 14, "/.../rose.jpg"},
    {"root_goes_too", 12, ".../rose.jpg"},
    {"file_name_stays_whole", 3, ".../rose.jpg"},
};

class MinimizeNameTest : public ::testing::TestWithParam<TNameCase>
{};

TEST_P(MinimizeNameTest, LeadingFoldersGiveWayFirst)
{
    const auto length = [](const QString& text) { return static_cast<int>(text.size()); };
    EXPECT_EQ(MinimizeName(QStringLiteral("/home/anna/Photos/2024/rose.jpg"), length, GetParam().Width),
              QString::fromLatin1(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Widths, MinimizeNameTest, ::testing::ValuesIn(NameCases),
                         [](const ::testing::TestParamInfo<TNameCase>& info) { return info.param.Name; });

} // namespace
