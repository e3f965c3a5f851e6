#pragma once
// Help by topic id. The desktop's service shows the page of the topic shipped in the data
// directory (help/<topic>.html) in the desktop's browser; tests install MScriptedHelp, which
// records the requests. Installers work as those of platform/Services.h.
#include <cstdint>
#include <vector>

inline constexpr std::uint32_t HELP_CONTEXT = 1;
// Topics of dialog layouts are the layout's id plus this base.
inline constexpr std::uint32_t kDialogHelpBase = 0x20000;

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
