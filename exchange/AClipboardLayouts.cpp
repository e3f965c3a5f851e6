#include "exchange/AClipboardLayouts.h"

#include <optional>
#include <utility>

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "phonebook/ADatabaseListBox.h"
#include "platform/TextCase.h"
#include "printing/LayoutText.h"
#include "resources/resource_ids.h"

namespace {

// The layout to merge: the stored lines of `section`, else the default text.
MString LayoutFor(const char* section, const char* defaultText) {
    MString layout;
    if (section && *section) {
        ReadLayoutText(section, layout, defaultText ? defaultText : "");
    } else if (defaultText) {
        layout = defaultText;
    }
    return layout;
}

}  // namespace

MString PasteLayoutSection(const char* name) { return MString(kPasteFiltersSection) + "-" + (name ? name : ""); }

void BuildDefaultClipboardLayout(MString& out) {
    auto tag = [](int id) { return "[" + MString(Utf8ToUpper(MString(id).View()).c_str()) + "]"; };
    out = tag(IDS_IMPORT_FIRST) + tag(IDS_IMPORT_MIDDLE) + tag(IDS_IMPORT_LAST) + "\r\n" +  //
          tag(IDS_FIELD_COMPANY) + "\r\n" +                                                 //
          tag(IDS_FIELD_ADDRESS) + "\r\n" +                                                 //
          tag(IDS_FIELD_CITY) + ", " + tag(IDS_FIELD_STATE) + tag(IDS_FIELD_ZIP) + "\r\n" +  //
          tag(IDS_FIELD_COUNTRY) + "\r\n" +                                                 //
          tag(IDS_TAG_BLANKLINE) + "\r\n" +                                                 //
          MString(IDS_DEAR) + " " + tag(IDS_IMPORT_FIRST) + ",\r\n" +                      //
          tag(IDS_TAG_BLANKLINE) + "\r\n";
}

namespace {

// The rows a step goes through at most.
constexpr int kStepRows = 4096;
// Selected rows this close to each other are read in one run of the order, the rows between
// them passed over.
constexpr int kRunGap = 16;

}  // namespace

AAddressTextJob::AAddressTextJob(ADatabaseListBox& list, const char* section, const char* defaultText, int32_t limit)
    : m_list(list), m_database(list.GetDatabase()), m_limit(limit > 0 ? static_cast<size_t>(limit) : 0) {
    if (!m_database) return;
    const MString layout = LayoutFor(section, defaultText);
    m_layout = std::make_unique<APreparedLayout>(m_database, layout.GetText());
    m_parts = m_layout->Parts();
    m_record = std::make_unique<MRecord>();
    m_total = list.GetSelectedCount();  // captions are never part of a selection
    m_row = list.NextSelectedRow(0);
}

AAddressTextJob::~AAddressTextJob() = default;

int AAddressTextJob::GetPercent() const {
    if (m_total <= 0) return 100;
    const long long percent = static_cast<long long>(m_done) * 100 / m_total;
    return static_cast<int>(percent > 100 ? 100 : percent);
}

void AAddressTextJob::Take(MRecord& record) {
    ++m_out.records;
    if (m_full) return;
    if (!m_layout->Merge(m_merged, m_limit - m_used, record)) {
        // Nothing after it is taken either, so the text keeps the list's order; the count tells
        // the user how far it got.
        m_full = true;
        return;
    }
    m_used += Utf8Length(m_merged);
    m_out.text += m_merged;
    ++m_out.merged;
    if (m_out.merged == 256 && m_total > 512) {
        // The text of a large selection is given its room once, from the records so far: it
        // then never lies in memory twice as the string grows.
        const size_t expected = m_out.text.size() / 256 * static_cast<size_t>(m_total);
        m_out.text.reserve(expected + expected / 16);
    }
}

bool AAddressTextJob::Step() {
    if (!m_database || m_row < 0) return false;
    // One read hold for the step; between steps the window's events run and other programs'
    // commits get in.
    ABulkReads reads;
    if (m_list.HoldsPositions()) {
        StepPositions();
    } else {
        StepIds();
    }
    return m_row >= 0;
}

void AAddressTextJob::StepIds() {
    for (int n = 0; n < kStepRows && m_row >= 0; ++n) {
        const double id = m_list.GetItemRecordId(m_row);
        if (id != 0.0 && m_database->ReadRecordParts(*m_record, id, m_parts)) Take(*m_record);
        ++m_done;
        m_row = m_list.NextSelectedRow(m_row + 1);
    }
}

void AAddressTextJob::StepPositions() {
    // A run of selected rows that lie close together, read in the order's runs.
    const int first = m_row;
    int last = first;
    int selected = 1;
    for (int next = m_list.NextSelectedRow(last + 1); next >= 0 && next - last <= kRunGap && selected < kStepRows;
         next = m_list.NextSelectedRow(last + 1)) {
        last = next;
        ++selected;
    }
    const uint32_t count = static_cast<uint32_t>(last - first + 1);
    const uint32_t base = static_cast<uint32_t>(m_list.GetPositionBase() + first + 1);
    // A run right after the one before goes on where the reading stopped.
    const double before = m_lastRow >= 0 && m_lastRow == first - 1 ? m_lastId : 0.0;
    m_lastRow = -1;
    const uint32_t handed = m_database->ReadPositions(
        base, count, m_parts, *m_record,
        [&](uint32_t at, double id, MRecord* record) {
            const int row = first + static_cast<int>(at);
            m_lastRow = row;
            m_lastId = id;
            if (!m_list.GetSel(row)) return true;
            ++m_done;
            const std::optional<AListRow> shown = m_list.GetRow(row);
            if (shown && shown->kind == AListRow::kRecord && shown->value != id) {
                // The row is bound to a record no longer at its place (another program wrote
                // meanwhile): that record is read by its id.
                if (m_database->ReadRecordParts(*m_record, shown->value, m_parts)) Take(*m_record);
            } else if (record) {
                Take(*record);
            }
            return true;
        },
        before);
    // Rows the order no longer reaches are asked for one by one.
    for (int row = m_list.NextSelectedRow(first + static_cast<int>(handed)); row >= 0 && row <= last;
         row = m_list.NextSelectedRow(row + 1)) {
        const double id = m_list.GetItemRecordId(row);
        if (id != 0.0 && m_database->ReadRecordParts(*m_record, id, m_parts)) Take(*m_record);
        ++m_done;
    }
    m_row = m_list.NextSelectedRow(last + 1);
}

void BuildAddressText(ADatabaseListBox& list, const char* section, const char* defaultText, AAddressText& out,
                      int32_t limit) {
    AAddressTextJob job(list, section, defaultText, limit);
    while (job.Step()) {
    }
    out = std::move(job.Result());
}

bool BuildRecordAddressText(ADatabase& database, MRecord& record, const char* section, const char* defaultText,
                            MString& out, int32_t limit) {
    const MString layout = LayoutFor(section, defaultText);
    record.LoadTypeNames(database);
    MString merged;
    if (MergeLayoutText(&database, merged, limit, record, layout.GetText()) != 1) return false;
    out = merged;
    return true;
}
