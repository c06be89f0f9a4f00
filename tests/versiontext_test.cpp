/*
 * Checks that FileVersionText() returns the version text defined by the build.
 */
#include "core/versiontext.h"

#include <gtest/gtest.h>

TEST(FileVersionText, FourNumbersFromTheBuild)
{
    EXPECT_EQ(FileVersionText(), QStringLiteral(NIMBREL_VERSION_TEXT));
}
