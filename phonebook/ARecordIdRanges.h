#pragma once
// A set of record ids kept as runs of consecutive ids. The records a restore or an import adds
// draw consecutive new ids, so however many are added the set stays a few runs long; ids that
// stand apart (records replaced in place) take a run each.
#include <cstddef>
#include <cstdint>
#include <vector>

class ADBKeyList;

class ARecordIdRanges {
public:
    struct ARun {
        int64_t first;
        int64_t last;
    };

    ARecordIdRanges() = default;
    explicit ARecordIdRanges(const ADBKeyList& ids);

    // Adds an id (a whole number, as record ids are); one already in is left as it is.
    void Add(double id);
    // Adds many ids at once, in any order: one pass over the runs, where adding ids that stand
    // apart one by one would move the runs after each of them.
    void Add(std::vector<double> ids);
    bool Contains(double id) const;
    bool IsEmpty() const { return m_runs.empty(); }
    // How many ids the set holds.
    size_t GetCount() const { return m_count; }
    // The lowest id (0 when empty).
    double GetFirst() const { return m_runs.empty() ? 0.0 : static_cast<double>(m_runs.front().first); }
    // The runs, lowest first, apart from each other (never adjacent, never overlapping).
    const std::vector<ARun>& GetRuns() const { return m_runs; }

private:
    std::vector<ARun> m_runs;
    size_t m_count = 0;
};
