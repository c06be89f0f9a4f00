// The product's pages on the web.
#pragma once

#include <QString>

QString AboutWebPageAddress();
// Opens the about page in the user's browser; the outcome is not looked at.
void OpenAboutWebPage();
