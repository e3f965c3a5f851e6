#pragma once
// The small window long operations show while they run: two lines of text and an indicator
// bar with its percentage, made from a layout built in code. While it is up it holds the
// program's main window disabled (MMainWindowLock); the hold goes when the progress window
// ends, not before, and the window comes back once no other work holds it. Escape ends it
// only when cancelling is allowed, and then wherever in the program the keyboard is
// (foundation/ui/MEscapeStops.h).
#include <cstdint>
#include <optional>

#include "foundation/ui/MDialog.h"
#include "foundation/ui/MMainWindowLock.h"

class MDil;
class MStatic;

class MProgressDialog : public MDialog {
    Q_OBJECT
public:
    static constexpr int kLine1 = 100;
    static constexpr int kLine2 = 101;
    static constexpr int kBar = 102;

    MProgressDialog();
    ~MProgressDialog() override;

    // Builds the window over `parent` (the main window when null) and shows it; false when it
    // cannot be made.
    bool Create(QWidget* parent = nullptr);
    // Lets Escape end the dialog with IDCANCEL (see Cancelled).
    bool cancelAllowed = false;
    bool Cancelled() const { return m_cancelled; }

    MDil* GetIndicator() const;
    MStatic* Line1() const;
    MStatic* Line2() const;
    void SetLine1(const QString& text);
    void SetLine2(const QString& text);
    // Line 0 or 1 shows a file's path by the rule of every shown path (foundation/ui/
    // MPathLabel.h): the window grows for the file's name where it can.
    void SetPathLine(int line, const QString& path);
    // The bar's percentage with its text; with pump the waiting events are let through once.
    void SetPercent(unsigned percent, bool pump);
    // done * scale / total percent, in 64-bit arithmetic; 0 for a total of 0.
    void SetProgress(std::uint32_t done, std::uint32_t total, bool pump, std::uint32_t scale = 100);
    // Takes the window down (and gives the main window back).
    void Destroy();

    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void ReleaseMainWindow();
    std::optional<MMainWindowLock> m_mainHold;
    bool m_cancelled = false;
};
