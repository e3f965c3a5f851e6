#include "phonebook/ARecordIdRanges.h"

#include <algorithm>

#include "database/ADBOrderRecord.h"

ARecordIdRanges::ARecordIdRanges(const ADBKeyList& ids) {
    for (int i = 0; i < ids.GetCount(); ++i) Add(ids.GetAt(i)->m_id);
}

void ARecordIdRanges::Add(double value) {
    const auto id = static_cast<int64_t>(value);
    // The first run that ends at or after the id less one: the only one the id can join from
    // above; the run after it is the only one it can join from below.
    auto at = std::lower_bound(m_runs.begin(), m_runs.end(), id,
                               [](const ARun& run, int64_t v) { return run.last < v - 1; });
    if (at != m_runs.end() && at->first <= id && id <= at->last) return;
    ++m_count;
    if (at != m_runs.end() && at->last == id - 1) {
        at->last = id;
        // The id may close the gap to the next run.
        auto next = at + 1;
        if (next != m_runs.end() && next->first == id + 1) {
            at->last = next->last;
            m_runs.erase(next);
        }
        return;
    }
    if (at != m_runs.end() && at->first == id + 1) {
        at->first = id;
        return;
    }
    m_runs.insert(at, ARun{id, id});
}

void ARecordIdRanges::Add(std::vector<double> ids) {
    if (ids.empty()) return;
    std::sort(ids.begin(), ids.end());
    std::vector<ARun> merged;
    merged.reserve(m_runs.size() + ids.size());
    // Runs in the order of their first ids, each joined to the one before where they touch.
    auto put = [&](int64_t first, int64_t last) {
        if (!merged.empty() && merged.back().last >= first - 1) {
            merged.back().last = std::max(merged.back().last, last);
        } else {
            merged.push_back(ARun{first, last});
        }
    };
    auto run = m_runs.begin();
    for (double value : ids) {
        const auto id = static_cast<int64_t>(value);
        for (; run != m_runs.end() && run->first <= id; ++run) put(run->first, run->last);
        put(id, id);
    }
    for (; run != m_runs.end(); ++run) put(run->first, run->last);
    m_runs = std::move(merged);
    m_count = 0;
    for (const ARun& r : m_runs) m_count += static_cast<size_t>(r.last - r.first + 1);
}

bool ARecordIdRanges::Contains(double value) const {
    const auto id = static_cast<int64_t>(value);
    auto at = std::lower_bound(m_runs.begin(), m_runs.end(), id,
                               [](const ARun& run, int64_t v) { return run.last < v; });
    return at != m_runs.end() && at->first <= id;
}
