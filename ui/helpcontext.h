// Opening the program's help page of a help context number.
#pragma once

#include <QString>

// The help topic of the main window, also used where a dialog has none of its own.
constexpr int MainHelpContext = 1000;

// The page of a context: "<context>.html" in the first help folder that has it (beside the
// program, in the installed share folder, in the source tree's resources); empty when none
// has it.
QString HelpPageFile(int context);

// Opens the page in the user's browser, falling back to the main topic; false when there is
// no help page at all.
bool ShowHelpContext(int context);
