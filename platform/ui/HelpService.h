#pragma once
// Help by topic id. The desktop's service shows the page of the topic shipped in the data
// directory (help/<topic>.html) in the desktop's browser, and says where the pages are when
// no browser can be started; tests install MScriptedHelp, which
// records the requests. Installers work as those of platform/Services.h.
#include <QUrl>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t HELP_CONTEXT = 1;
inline constexpr std::uint32_t HELP_CONTENTS = 3;  // also the index
inline constexpr std::uint32_t HELP_HELPONHELP = 4;
inline constexpr std::uint32_t HELP_PARTIALKEY = 0x105;
// Topics of dialog layouts are the layout's id plus this base.
inline constexpr std::uint32_t kDialogHelpBase = 0x20000;

// The page that shows a request, a file name in the help folder: the contents ("index.html")
// for HELP_CONTENTS, for context 0 and for the automatic topics of dialog layouts below 0x200
// (which have no pages of their own), the search page for HELP_PARTIALKEY, the page on using
// help for HELP_HELPONHELP, else "<context>.html".
std::string HelpPageName(std::uint32_t context, std::uint32_t command);
// The address of that page in the data directory's help folder; the contents when the page
// is missing; empty when the help folder is missing too.
QUrl HelpPageUrl(std::uint32_t context, std::uint32_t command);

class MHelpService {
public:
    virtual ~MHelpService() = default;
    // Shows the topic; false when there is none to show.
    virtual bool ShowHelp(std::uint32_t context, std::uint32_t command) = 0;
};
MHelpService& TheHelpService();
MHelpService* SetHelpService(MHelpService* service);
bool WinHelp(std::uint32_t context, std::uint32_t command = HELP_CONTEXT);

class MScriptedHelp final : public MHelpService {
public:
    struct Request {
        std::uint32_t context;
        std::uint32_t command;
    };
    MScriptedHelp() : m_previous(SetHelpService(this)) {}
    ~MScriptedHelp() override { SetHelpService(m_previous); }
    MScriptedHelp(const MScriptedHelp&) = delete;
    MScriptedHelp& operator=(const MScriptedHelp&) = delete;
    bool ShowHelp(std::uint32_t context, std::uint32_t command) override {
        m_requests.push_back({context, command});
        return true;
    }
    const std::vector<Request>& Requests() const { return m_requests; }

private:
    MHelpService* m_previous;
    std::vector<Request> m_requests;
};
