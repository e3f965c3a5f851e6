#include "platform/ui/HelpService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/Paths.h"

namespace {

class DesktopHelp final : public MHelpService {
public:
    bool ShowHelp(std::uint32_t context, std::uint32_t command) override {
        QUrl page = HelpPageUrl(context, command);
        return !page.isEmpty() && QDesktopServices::openUrl(page);
    }
};

MHelpService* theHelp = nullptr;

}  // namespace

std::string HelpPageName(std::uint32_t context, std::uint32_t command) {
    if (command == HELP_PARTIALKEY) return "search.html";
    if (command == HELP_HELPONHELP) return "using.html";
    if (command == HELP_CONTENTS || context == 0) return "index.html";
    if (context > kDialogHelpBase && context < kDialogHelpBase + 0x200) return "index.html";
    return std::to_string(context) + ".html";
}

QUrl HelpPageUrl(std::uint32_t context, std::uint32_t command) {
    const QString folder = QString::fromStdString(DataFilePath("help")) + QLatin1Char('/');
    QString page = folder + QString::fromStdString(HelpPageName(context, command));
    if (!QFileInfo::exists(page)) page = folder + QStringLiteral("index.html");
    if (!QFileInfo::exists(page)) return {};
    return QUrl::fromLocalFile(page);
}

MHelpService& TheHelpService() {
    static DesktopHelp fallback;
    return theHelp ? *theHelp : fallback;
}

MHelpService* SetHelpService(MHelpService* service) {
    MHelpService* previous = theHelp;
    theHelp = service;
    return previous;
}

bool WinHelp(std::uint32_t context, std::uint32_t command) { return TheHelpService().ShowHelp(context, command); }
