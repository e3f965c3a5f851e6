#pragma once
// The database administration work behind the Integrity Test dialog, apart from any window:
// contacts that share a record number, and the six checks for detail rows that point at
// nothing, with their repairs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ADBFileSet;

// The integrity test of one database. Every table file is first checked whole by the storage
// itself: an index whose bytes were damaged hides rows from every walk by it (the checks below
// included), which only a check of the rows against the index shows. The next check walks the contacts by record number:
// two contacts with one number (a damaged file whose unique index was lost) make every read,
// change and lock by that number ambiguous. The others each scan one detail table: telephone
// numbers, user fields and category links whose contact is gone, and type numbers missing from
// their lookup table. Without repairs a check stops at its first finding; with repairs each
// contact after the first of a shared number gets a new number after the highest in use (no
// row is deleted; the detail rows of that number stay with its first contact), a row of a
// missing contact is deleted and a missing type gets a row named "orphan<number>".
class AIntegrityTest {
public:
    struct Outcome {
        // Without repairs: the checks that found something. With repairs: the repairs that
        // succeeded (a failed delete or insert is reported by the engine and not counted).
        long orphans = 0;
        // Faulty rows seen (with repairs also those whose repair failed).
        long found = 0;
        // Contacts that share their record number with an earlier one (every one of them is
        // counted, also in `found`), and those of them given a number of their own.
        long duplicates = 0;
        long renumbered = 0;
        bool cancelled = false;
        // Table files the storage finds damaged (pages, or rows an index does not hold), each
        // with its findings; the checks of rows go on as far as the files allow.
        struct DamagedFile {
            std::string path;
            std::string findings;
        };
        std::vector<DamagedFile> damagedFiles;
    };
    // A check begins: the string id of its text.
    std::function<void(int textId)> onCheck;
    // After each row: rows done and the table's row count; false asks the run to stop.
    std::function<bool(uint32_t done, uint32_t total)> onRow;

    AIntegrityTest(ADBFileSet* files, bool fix) : m_files(files), m_fix(fix) {}
    // Runs the six checks on the engine's standard database (none without a file set).
    Outcome Run();

private:
    void CheckTableFiles(Outcome& outcome);
    void CheckContactNumbers(Outcome& outcome);
    template <typename Detail>
    void CheckContacts(int textId, Outcome& outcome);
    template <typename Detail, typename Lookup>
    void CheckTypes(int textId, Outcome& outcome);
    bool Continue(uint32_t done, uint32_t total, Outcome& outcome);

    ADBFileSet* m_files;
    bool m_fix;
};
