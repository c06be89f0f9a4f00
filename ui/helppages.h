// The program's own help pages, by help context, and the opening of pages and mails.
#pragma once

#include <QString>
#include <QUrl>

class QObject;

// The page of a help context as a local file the browser can open: the pages are stored in the
// program's resources and written out to the user's cache folder on first use. Empty when
// they cannot be written.
QUrl HelpPageUrl(int context);
// The same for a page named within the help pages ("folders.html").
QUrl HelpPageFileUrl(const QString& page);
// The page's name within the help pages ("index.html" for the main window's context).
QString HelpPageName(int context);

// The box texts of a page or mail that could not be handed to the desktop: that no program
// for it was found, and where the page is, so that it can be opened by hand. A help page
// that could not be written out (page empty) has a text of its own.
QString HelpPagesFailureText(const QUrl& page);
QString WebPageFailureText(const QString& address);
QString MailFailureText();
// The program's own help page, with the box when it cannot be opened.
bool OpenHelpPageOrSay(const QUrl& page, QObject* owner = nullptr);
// Hands url to the desktop (browser, mail program); when that fails, or url is empty, shows
// failureText in an error box. True when it was handed over.
bool OpenUrlOrSay(const QUrl& url, const QString& failureText, QObject* owner = nullptr);
// A web page, with the box naming it when it cannot be opened.
bool OpenWebPageOrSay(const QString& address, QObject* owner = nullptr);
