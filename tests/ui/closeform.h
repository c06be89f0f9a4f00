// Closing the main window in a test. A preview that is still loading puts a close off until its
// load has ended (the close then happens by itself), so a test that wants the close's answer at
// once asks for it only when the panes are idle.
#pragma once

#include "tests/ui/waitfor.h"
#include "ui/mainform.h"
#include "ui/mainpreviews.h"

#include <gtest/gtest.h>

inline bool CloseWhenPreviewsIdle(TMainForm& form)
{
    EXPECT_TRUE(WaitFor([&] { return !form.Previews || form.Previews->LoadersAreIdle(); }, 30000));
    return form.close();
}
