/*
 * Turns a help request into a page on disk and hands it to the desktop's browser. WinHelp passes
 * the request to whichever service TheHelpService returns; the desktop one gets its address from
 * HelpPageUrl, which takes a file name from HelpPageName and checks that the page exists.
 */
#include "platform/ui/HelpService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/Paths.h"
#include "platform/Services.h"

namespace {

class DesktopHelp final : public MHelpService {
public:
    bool ShowHelp(std::uint32_t context, std::uint32_t command) override {
        QUrl page = HelpPageUrl(context, command);
        if (!page.isEmpty() && QDesktopServices::openUrl(page)) return true;
        // No browser launcher (xdg-open) or no browser: the person is told where the pages are,
        // so that the topic can still be read.
        const QString folder = QString::fromStdString(DataFilePath("help"));
        QString text;
        if (page.isEmpty()) {
            text = QStringLiteral("The help pages were not found. They belong in the folder %1; "
                                  "installing the program again puts them there.")
                       .arg(folder);
        } else {
            text = QStringLiteral("No web browser could be started to show the help. The help pages are "
                                  "in the folder %1; open %2 there with a web browser to read this topic.")
                       .arg(folder, QFileInfo(page.toLocalFile()).fileName());
        }
        ShowPrompt(text.toStdString(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
};

// Not owned: nothing here deletes it, so an installed service must outlive its installation. Null
// selects the fallback.
MHelpService* theHelp = nullptr;

}  // namespace

std::string HelpPageName(std::uint32_t context, std::uint32_t command) {
    // The command is tested before the context, so a search request with context 0 still gets the
    // search page.
    if (command == HELP_PARTIALKEY) return "search.html";
    if (command == HELP_HELPONHELP) return "using.html";
    if (command == HELP_CONTENTS || context == 0) return "index.html";
    // Both ends are exclusive: 0x20001 to 0x201FF give the contents, while 0x20000 itself gives
    // "131072.html".
    if (context > kDialogHelpBase && context < kDialogHelpBase + 0x200) return "index.html";
    return std::to_string(context) + ".html";
}

QUrl HelpPageUrl(std::uint32_t context, std::uint32_t command) {
    const QString folder = QString::fromStdString(DataFilePath("help")) + QLatin1Char('/');
    QString page = folder + QString::fromStdString(HelpPageName(context, command));
    if (!QFileInfo::exists(page)) page = folder + QStringLiteral("index.html");
    // ShowHelp tells by this empty address which of its two messages to show.
    if (!QFileInfo::exists(page)) return {};
    return QUrl::fromLocalFile(page);
}

MHelpService& TheHelpService() {
    static DesktopHelp fallback;
    return theHelp ? *theHelp : fallback;
}

MHelpService* SetHelpService(MHelpService* service) {
    // May be null; passing that back later restores the fallback.
    MHelpService* previous = theHelp;
    theHelp = service;
    return previous;
}

bool WinHelp(std::uint32_t context, std::uint32_t command) { return TheHelpService().ShowHelp(context, command); }
