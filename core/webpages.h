// The product's pages on the web.
#pragma once

#include <QString>

QString AboutWebPageAddress();
QString SupportWebPageAddress();
QString FaqWebPageAddress();
// Where a friend gets the program (the recommendation mail names it).
QString DownloadWebPageAddress();
// Opens the about page in the user's browser; false when no browser could be asked.
bool OpenAboutWebPage();
