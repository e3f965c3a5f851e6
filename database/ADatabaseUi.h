#pragma once
// What the database files ask of the windows above them: the password of a secured database,
// the choice of secondary indexes, the main window's information line and the integrity test
// after a rebuild. The program's UI installs its own object at start-up; without one (a run
// without windows, tests) the defaults below answer: no password is given, the index choice
// stays as set, nothing is shown and no integrity test runs.
#include <cstdint>
#include <string>

class ADBFileSet;

class ADatabaseUi {
public:
    virtual ~ADatabaseUi() = default;
    // Asks for the password of a secured database; false when the user cancels.
    virtual bool AskPassword(std::string& password);
    // The Select Indexes choice, preset with `flags`; `offerFix` shows the Fix Orphan Records
    // box, whose answer goes to `fix`. False when the user cancels.
    virtual bool ChooseIndexes(int32_t& flags, bool offerFix, bool& fix);
    // A text for the main window's information line.
    virtual void SetStatusText(const std::string& text);
    // A file's path followed by `words` for the information line, shown by the rule of every
    // shown path; the default shows them as one text.
    virtual void SetStatusPathText(const std::string& path, const std::string& words);
    // The integrity test with repairs, after a rebuild with Fix Orphan Records chosen.
    virtual void RunIntegrityTest(ADBFileSet& files);
    // Repaints the main window after a question was answered.
    virtual void RepaintMainWindow() {}
    // Shows (+1) or ends (-1) the wait cursor; nests.
    virtual void WaitCursor(int) {}
};

ADatabaseUi& TheDatabaseUi();
// Installs `ui` (not owned; null puts the default back); returns the one installed before.
ADatabaseUi* SetDatabaseUi(ADatabaseUi* ui);
