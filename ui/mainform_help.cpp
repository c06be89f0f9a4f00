// The main window's help and web commands: the help pages, the product's pages, the
// recommendation mail and the folder list's help button. A page or mail that cannot be handed
// to the desktop is reported, never dropped silently.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/messageboxes.h"
#include "core/webpages.h"
#include "ui/helppages.h"

#include <QUrl>
#include <QUrlQuery>

QUrl TMainForm::TellAFriendMail()
{
    QUrl mail(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("I found a great application - Orvalis!"));
    query.addQueryItem(QStringLiteral("body"),
                       QStringLiteral("Hi,\n\nI use Orvalis to find duplicate and similar pictures, "
                                      "and I think you would like it too. You can get it here: ") +
                           DownloadWebPageAddress());
    mail.setQuery(query);
    return mail;
}

void TMainForm::MenuHelpHelpClick()
{
    OpenHelpPageOrSay(HelpPageUrl(1000), this);
}

void TMainForm::MenuHelpGoToHomepageClick()
{
    if (!OpenAboutWebPage())
        ErrorBox(WebPageFailureText(AboutWebPageAddress()), this);
}

void TMainForm::MenuHelpTellAFriendClick()
{
    OpenUrlOrSay(TellAFriendMail(), MailFailureText(), this);
}

void TMainForm::MenuHelpSupportClick()
{
    OpenWebPageOrSay(SupportWebPageAddress(), this);
}

void TMainForm::MenuHelpFAQClick()
{
    OpenWebPageOrSay(FaqWebPageAddress(), this);
}

void TMainForm::HelpFolderButtonClick()
{
    OpenHelpPageOrSay(HelpPageFileUrl(QStringLiteral("folders.html")), this);
}
