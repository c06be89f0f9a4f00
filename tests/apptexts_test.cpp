/*
 * Checks the program's global texts and scrambling constants against literals written out here, so
 * a change to one of these values shows up as a failure; the start-up test calls AssignAppTexts
 * before it reads the texts.
 */
#include "core/apptexts.h"
#include "core/versiontext.h"

#include <gtest/gtest.h>

namespace {
TEST(AppTexts, StartUpValues)
{
    AssignAppTexts();
    EXPECT_EQ(ProductTitle, "Orvalis");
    EXPECT_EQ(AppVersion, QStringLiteral(NIMBREL_VERSION_TEXT));
    // The suffix follows the pointer size of the build under test.
    const QString expectedTitle = QStringLiteral("Orvalis " NIMBREL_VERSION_TEXT) +
                                  (sizeof(void*) == 8 ? QStringLiteral(" (64-bit)") : QString());
    EXPECT_EQ(AppTitle, expectedTitle);
    EXPECT_EQ(RegistryPath, "\\Software\\Quorvane\\Orvalis\\");
    EXPECT_FALSE(CommandLineMode.load());
}

// Project files written by one version must be readable by every later one.
TEST(AppTexts, ScramblerConstantsAreFixed)
{
    EXPECT_EQ(ScramblePrefix, "QVX");
    EXPECT_EQ(ScrambleKey1, 0x5B);
    EXPECT_EQ(ScrambleKey2, 0xC7);
    // Both keys must fit in one byte.
    EXPECT_LT(ScrambleKey1, 256);
    EXPECT_LT(ScrambleKey2, 256);
}

TEST(AppTexts, FolderListHintsUseSingleCr)
{
    EXPECT_TRUE(FolderListHints[0].startsWith("Exclude from \"Auto-check\"\rItems"));
    EXPECT_FALSE(FolderListHints[1].contains('\n'));
    EXPECT_EQ(FolderListHints[2], "List of folders to be scanned.");
}
} // namespace
