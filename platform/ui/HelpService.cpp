#include "platform/ui/HelpService.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/Paths.h"

namespace {

class DesktopHelp final : public MHelpService {
public:
    bool ShowHelp(std::uint32_t context, std::uint32_t) override {
        QString page = QString::fromStdString(DataFilePath("help")) + QStringLiteral("/%1.html").arg(context);
        if (!QFileInfo::exists(page))
            page = QString::fromStdString(DataFilePath("help")) + QStringLiteral("/index.html");
        if (!QFileInfo::exists(page)) return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    }
};

MHelpService* theHelp = nullptr;

}  // namespace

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
