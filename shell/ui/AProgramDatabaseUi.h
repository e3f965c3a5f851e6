#pragma once
// The windows the database files ask for while the program runs: the password dialog, Select
// Indexes, the main window's information line, the integrity test with repairs after a rebuild,
// the main window's repaint and the wait cursor. The application installs it at start and
// takes it out at the end.
#include <QPointer>

#include "database/ADatabaseUi.h"

class AMainFrame;

class AProgramDatabaseUi : public ADatabaseUi {
public:
    AProgramDatabaseUi();
    ~AProgramDatabaseUi() override;
    AProgramDatabaseUi(const AProgramDatabaseUi&) = delete;
    AProgramDatabaseUi& operator=(const AProgramDatabaseUi&) = delete;

    // The main window the dialogs stand over (null: none yet).
    void SetMainFrame(AMainFrame* frame);

    bool AskPassword(std::string& password) override;
    bool ChooseIndexes(int32_t& flags, bool offerFix, bool& fix) override;
    void SetStatusText(const std::string& text) override;
    void SetStatusPathText(const std::string& path, const std::string& words) override;
    void RunIntegrityTest(ADBFileSet& files) override;
    void RepaintMainWindow() override;
    void WaitCursor(int change) override;

private:
    QPointer<AMainFrame> m_frame;
    ADatabaseUi* m_previous = nullptr;
    int m_waitDepth = 0;
};
