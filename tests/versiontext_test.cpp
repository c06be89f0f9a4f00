/*
 * Checks that the version text reads as four dotted numbers.
 */
#include "core/versiontext.h"

#include <gtest/gtest.h>

TEST(FileVersionText, FourNumbersFromTheBuild)
{
    EXPECT_EQ(FileVersionText(), "1.0.0.0");
}
