/*
 * Checks that the tests run with a home under the temporary folder and configuration inside
 * TestHomeDir().
 */
#include "core/types.h"
#include "testsupport.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(TestEnvironment, HomeIsPrivate)
{
    EXPECT_TRUE(QDir::homePath().startsWith(QDir::tempPath()));
    EXPECT_TRUE(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(TestHomeDir()));
}
