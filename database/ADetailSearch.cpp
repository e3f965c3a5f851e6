#include "database/ADetailSearch.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "database/ADBTable.h"
#include "foundation/MString.h"

ADetailSearch::ADetailSearch(std::string text, std::vector<int16_t> categories)
    : m_text(std::move(text)), m_categories(std::move(categories)) {
    std::sort(m_categories.begin(), m_categories.end());
}

ADetailSearch::~ADetailSearch() = default;

void ADetailSearch::Visit(void* context, uint32_t, const DbiScanValue* values) {
    auto* self = static_cast<ADetailSearch*>(context);
    const Table& t = self->m_tables[self->m_next];
    bool holds = false;
    if (t.numbers) {
        const double number = values[1].number;
        holds = number >= INT16_MIN && number <= INT16_MAX &&
                std::binary_search(self->m_categories.begin(), self->m_categories.end(), static_cast<int16_t>(number));
    } else {
        for (uint16_t i = 1; i < t.fieldCount && !holds; ++i) {
            holds = MString::SearchIn(std::string_view(values[i].data, values[i].size), self->m_text.c_str(), 0, false,
                                      false, false) >= 0;
        }
    }
    // A contact's rows come one after the other in each table's order (by contact first). An
    // id that is not a number (a damaged row) names no contact and would upset the sorting.
    const double id = values[0].number;
    if (holds && id == id && (self->m_ids.empty() || self->m_ids.back() != id)) self->m_ids.push_back(id);
}

bool ADetailSearch::Step(uint32_t rows) {
    if (rows == 0) rows = 1;
    while (!m_failed && m_next < m_tables.size()) {
        Table& t = m_tables[m_next];
        if (!t.started && !t.cursor->SetToBegin()) {
            m_failed = true;
            break;
        }
        t.started = true;
        uint32_t read = 0;
        if (!t.cursor->ScanFields(true, t.fields, t.fieldCount, rows, Visit, this, &read)) {
            m_failed = true;
            break;
        }
        if (read == rows) return true;
        // This table is read through: on to the next, in this step when rows are left.
        t.cursor.reset();
        ++m_next;
        rows -= read;
    }
    if (!m_failed) {
        std::sort(m_ids.begin(), m_ids.end());
        m_ids.erase(std::unique(m_ids.begin(), m_ids.end()), m_ids.end());
    }
    return false;
}

bool ADetailSearch::MayHold(double id) const { return std::binary_search(m_ids.begin(), m_ids.end(), id); }
