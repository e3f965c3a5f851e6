#include "database/ADatabaseUi.h"

bool ADatabaseUi::AskPassword(std::string&) { return false; }
bool ADatabaseUi::ChooseIndexes(int32_t&, bool, bool& fix) {
    fix = false;
    return true;
}
void ADatabaseUi::SetStatusText(const std::string&) {}
void ADatabaseUi::SetStatusPathText(const std::string& path, const std::string& words) { SetStatusText(path + words); }
void ADatabaseUi::RunIntegrityTest(ADBFileSet&) {}

namespace {
ADatabaseUi& DefaultUi() {
    static ADatabaseUi ui;
    return ui;
}
ADatabaseUi* g_ui = nullptr;
}  // namespace

ADatabaseUi& TheDatabaseUi() { return g_ui ? *g_ui : DefaultUi(); }

ADatabaseUi* SetDatabaseUi(ADatabaseUi* ui) {
    ADatabaseUi* previous = g_ui;
    g_ui = ui;
    return previous;
}
