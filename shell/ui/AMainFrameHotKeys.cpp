// The main window's global hot keys (dial and activate), the steps they start, and the Help
// menu's commands.
#include <QApplication>
#include <QClipboard>

#include "foundation/MHotKey.h"
#include "foundation/MIniFile.h"
#include "foundation/MTBButtonRecord.h"
#include "foundation/ui/MHotKeyX11.h"
#include "foundation/ui/MSystemGlue.h"
#include "platform/ui/HelpService.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ui/AHotKeys.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "foundation/ui/MResourceText.h"

namespace {

// The selection of the program in front needs a moment to reach the clipboard.
constexpr int kDialClipboardDelayMs = 500;


}  // namespace

// The timers are single-shot, so each start leads to one run of its step, and starting one that is
// still pending only restarts it: quick repeated key presses fold into one run. Call this once,
// because a second call would connect each step again and run it twice per timeout.
void AMainFrame::SetUpHotKeyTimers() {
    for (QTimer* timer : {&m_copyForDialTimer, &m_dialClipboardTimer, &m_activateTimer}) timer->setSingleShot(true);
    connect(&m_copyForDialTimer, &QTimer::timeout, this, [this] { CopySelectionForDial(); });
    connect(&m_dialClipboardTimer, &QTimer::timeout, this, [this] { DialClipboardText(); });
    connect(&m_activateTimer, &QTimer::timeout, this, [this] { ActivateMainWindow(); });
}

// A stored value of 0 means that there is no key to register; the failure kept under that key's
// name is then cleared instead.
void AMainFrame::RegisterHotKeys() {
    for (const AHotKeyDef* key : {&kDialHotKey, &kActivateHotKey}) {
        uint32_t value = StoredHotKey(*key);
        if (value == 0) {
            TheHotKeyManager().ClearFailure(FindResourceString(key->atomNameId));
            continue;
        }
        // The command id is handed over together with kWmCommand, the only message OnWindowMessage
        // accepts, and comes back there as wParam.
        AddWindowHotKey(this, kWmCommand, static_cast<uint32_t>(key->command), 0, value,
                        FindResourceString(key->atomNameId));
    }
}

// Each problem text is shown once: texts already in m_reportedHotKeyProblems are left out, and new
// ones join it. The paste key is checked here too, although RegisterHotKeys does not register it.
void AMainFrame::ReportHotKeyProblems() {
    QStringList problems;
    for (const AHotKeyDef* key : {&kDialHotKey, &kPasteHotKey, &kActivateHotKey}) {
        QString problem = HotKeyProblem(*key);
        if (!problem.isEmpty() && !m_reportedHotKeyProblems.contains(problem)) problems << problem;
    }
    if (problems.isEmpty()) return;
    m_reportedHotKeyProblems << problems;
    if (m_status) m_status->ShowTemporaryMessage(problems.join(QStringLiteral("  ")));
}

// True means the message was dealt with. Command ids other than the two hot keys go to RunCommand,
// whose answer is passed on.
bool AMainFrame::OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t) {
    if (message != kWmCommand) return false;
    switch (static_cast<int>(wParam)) {
        case ID_DIAL_SELECTION: OnDialSelection(); return true;
        case ID_ACTIVATE_HOTKEY: OnActivateHotKey(); return true;
        default: return RunCommand(static_cast<int>(wParam));
    }
}

// The key press is still being handled when the command arrives; the work starts after it,
// so the program in front keeps the keyboard until its selection is copied.
void AMainFrame::OnDialSelection() { m_copyForDialTimer.start(0); }

// The middle step of dialling: OnDialSelection starts it, and DialClipboardText follows after the
// delay. The copy is only asked for here; the text itself is read in the last step.
void AMainFrame::CopySelectionForDial() {
    CopyFromForegroundWindow(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_COPY);
    m_dialClipboardTimer.start(kDialClipboardDelayMs);
}

void AMainFrame::DialClipboardText() {
    QString text;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) text = clipboard->text(QClipboard::Clipboard);
    // A selection that ends a line keeps only the line's own characters.
    qsizetype cr = text.indexOf(QLatin1Char('\r'));
    // Only the first of each character is removed: "555-1234\r\n" becomes "555-1234", while a text
    // of several lines keeps its later breaks.
    if (cr >= 0) text.remove(cr, 1);
    qsizetype lf = text.indexOf(QLatin1Char('\n'));
    if (lf >= 0) text.remove(lf, 1);
    DialNumber(text);
}

void AMainFrame::HangUp() {
    if (m_hangUpRoutine) m_hangUpRoutine();
}

// The ids share one handler, and a later registration of the same id replaces the earlier one. The
// commands are updated only once all the ids are in place.
void AMainFrame::AddCommandHandler(const std::vector<int>& ids, const std::function<bool(int)>& handler) {
    for (int id : ids) m_commandHandlers[id] = handler;
    UpdateCommands();
}

// With a routine installed its own result is returned; without one the status text says so and the
// answer is false.
bool AMainFrame::DialNumber(const QString& number) {
    if (m_dialRoutine) return m_dialRoutine(number);
    SetStatusText(ResourceText(IDS_DDE_NO_DIALLING));
    return false;
}

// Put off through a zero timer like the dial command, so the window comes forward after the key
// message has been handled.
void AMainFrame::OnActivateHotKey() { m_activateTimer.start(0); }

void AMainFrame::ActivateMainWindow() {
    // A minimised window comes back as it was (maximised stays maximised).
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    // Showing comes first, because a hidden window cannot be raised or activated.
    show();
    raise();
    activateWindow();
}

// The first three commands open help without a topic number, the others at a fixed topic. False
// tells the caller that the id is not a help command.
bool AMainFrame::OnHelpCommand(int commandId) {
    switch (commandId) {
        case ID_HELP_CONTENTS: WinHelp(0, HELP_CONTENTS); return true;
        case ID_HELP_SEARCH: WinHelp(0, HELP_PARTIALKEY); return true;
        case ID_HELP_USING: WinHelp(0, HELP_HELPONHELP); return true;
        case ID_HELP_TOUR: WinHelp(1030, HELP_CONTEXT); return true;
        case ID_HELP_TIPS: WinHelp(1040, HELP_CONTEXT); return true;
        case ID_HELP_TROUBLE_SHOOTING: WinHelp(1020, HELP_CONTEXT); return true;
        case ID_HELP_OFFICE: WinHelp(1050, HELP_CONTEXT); return true;
        case ID_HELP_SUPPORT: WinHelp(9996, HELP_CONTEXT); return true;
        case ID_HELP_PRODUCTS: WinHelp(9997, HELP_CONTEXT); return true;
        default: return false;
    }
}
