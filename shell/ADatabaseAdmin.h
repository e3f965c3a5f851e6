#pragma once
// The database administration work behind the Integrity Test dialog, apart from any window:
// the six checks for detail rows that point at nothing, with their repairs.
#include <cstdint>
#include <functional>

class ADBFileSet;

// The integrity test of one database. Each check scans one detail table: telephone numbers,
// user fields and category links whose contact is gone, and type numbers missing from their
// lookup table. Without repairs a check stops at its first finding; with repairs a row of a
// missing contact is deleted and a missing type gets a row named "orphan<number>".
class AIntegrityTest {
public:
    struct Outcome {
        // Without repairs: the checks that found something. With repairs: the repairs that
        // succeeded (a failed delete or insert is reported by the engine and not counted).
        long orphans = 0;
        // Faulty rows seen (with repairs also those whose repair failed).
        long found = 0;
        bool cancelled = false;
    };
    // A check begins: the string id of its text.
    std::function<void(int textId)> onCheck;
    // After each row: rows done and the table's row count; false asks the run to stop.
    std::function<bool(uint32_t done, uint32_t total)> onRow;

    AIntegrityTest(ADBFileSet* files, bool fix) : m_files(files), m_fix(fix) {}
    // Runs the six checks on the engine's standard database (none without a file set).
    Outcome Run();

private:
    template <typename Detail>
    void CheckContacts(int textId, Outcome& outcome);
    template <typename Detail, typename Lookup>
    void CheckTypes(int textId, Outcome& outcome);
    bool Continue(uint32_t done, uint32_t total, Outcome& outcome);

    ADBFileSet* m_files;
    bool m_fix;
};
