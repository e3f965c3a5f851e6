#pragma once
// The desktop's implementations of the platform services (platform/Services.h): prompts as
// message boxes captioned "ORLO Telvan" (or the caller's caption) with the style's icon,
// buttons and default button, the desktop's beep, a small progress window, event pumping, and
// help by topic id. The program makes one MQtServices after its QApplication; it installs all
// of them and puts the previous ones back when it ends.
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Services.h"
#include "platform/ui/HelpService.h"

class QDialog;
class QFontMetrics;
class QLabel;
class QString;
class QProgressBar;
class QMessageBox;

// True while a window of the program is being painted (a painter is active on its picture).
// Nothing waits for the person then: an event loop run inside a paint would let other work in,
// and a paint of that work would begin inside the one under way.
bool WindowIsPainting();

// A message box that only informs, shown without waiting while another program's command ran
// (MScriptCommand): it carries this property. It holds nothing up: the windows under it are
// not in the middle of anything.
inline constexpr char kOnlyInformsProperty[] = "orlotvnOnlyInforms";

// `text` with invisible places to break in each word wider than `room` pixels in `metrics`: a
// path breaks after a "/" where the part before it fits, and a part wider than the room breaks
// between letters. Words that fit are left as they are.
QString BreakableText(const QString& text, const QFontMetrics& metrics, int room);

class MQtPromptService final : public MPromptService {
public:
    // Message boxes still up that were shown without waiting go with the service.
    ~MQtPromptService() override;
    int Prompt(const MPromptRequest& request) override;
    // The message box a request is shown in (not run): tests look at it.
    static std::unique_ptr<QMessageBox> MakeBox(const MPromptRequest& request);

private:
    // Messages shown during another program's command, not waited for (MScriptCommand).
    std::vector<QPointer<QMessageBox>> m_shown;
};

class MQtBeepService final : public MBeepService {
public:
    void Beep(unsigned type) override;
};

class MQtProgressService final : public MProgressService {
public:
    ~MQtProgressService() override;
    void Start(std::string_view title, std::string_view line1, std::string_view line2, bool cancelAllowed) override;
    void SetLine(int line, std::string_view text) override;
    void SetPercent(int percent) override;
    bool Cancelled() override;
    void Finish() override;
    QDialog* Window() const { return m_window.data(); }

private:
    QPointer<QDialog> m_window;
    QLabel* m_lines[2] = {nullptr, nullptr};
    QProgressBar* m_bar = nullptr;
    bool m_cancelled = false;
    bool m_cancelAllowed = false;
    // Events run while the display is up: the command showing it is a long one.
    std::unique_ptr<MLongCommand> m_running;
};

class MQtIdleService final : public MIdleService {
public:
    void PumpPending() override;
    void PumpFor(uint32_t milliseconds) override;
    void RunAside(const std::function<void()>& work) override;
    // Waits, at most `limit`, until no work runs aside any more (the window thread may need
    // what it works on when it cannot let events through); whether none does.
    static bool WaitForAsideWork(std::chrono::milliseconds limit);
};

// The program's services on the desktop, installed for as long as the object lives by the thread
// that runs the windows; that thread's reads of a settings file another program changed wait at
// most kWindowsSettingsWait for its parse (platform/PrivateProfile.h), so that no change of
// one, however large, holds the windows up.
class MQtServices {
public:
    static constexpr std::chrono::milliseconds kWindowsSettingsWait{100};

    MQtServices();
    ~MQtServices();
    MQtServices(const MQtServices&) = delete;
    MQtServices& operator=(const MQtServices&) = delete;

private:
    MQtPromptService m_prompt;
    MQtBeepService m_beep;
    MQtProgressService m_progress;
    MQtIdleService m_idle;
    MPromptService* m_oldPrompt;
    MBeepService* m_oldBeep;
    MProgressService* m_oldProgress;
    MIdleService* m_oldIdle;
    std::chrono::milliseconds m_oldSettingsWait;
};
