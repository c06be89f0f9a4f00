/*
 * Checks that a second lock on the same name is valid but does not own it, and that a name whose
 * owner has gone out of scope can be owned again.
 */
#include "platform/instancelock.h"
#include "testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(InstanceLock, SecondInstanceIsNotRefused)
{
    TInstanceLock first;
    EXPECT_TRUE(first.IsValid());
    EXPECT_TRUE(first.IsOwned());
    EXPECT_EQ(first.FileName(), TestHomeDir() + "runtime/KELDAMutex");
    {
        TInstanceLock second;
        EXPECT_TRUE(second.IsValid());
        EXPECT_FALSE(second.IsOwned());
    }
    EXPECT_TRUE(QFileInfo::exists(first.FileName()));
}

TEST(InstanceLock, ReleasedAtDestruction)
{
    {
        TInstanceLock first("OtherMutex");
        EXPECT_TRUE(first.IsOwned());
    }
    TInstanceLock again("OtherMutex");
    EXPECT_TRUE(again.IsOwned());
}
