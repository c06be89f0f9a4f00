// The program file's version text.
#pragma once

#include <QString>

// Four numbers joined by points, from the build; "1.0.0.0" when the build gives none.
QString FileVersionText();
