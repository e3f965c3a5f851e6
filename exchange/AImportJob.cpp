/*
 * Runs an import one record at a time: Start rewinds the source and sets the total, each Step
 * reads a record and hands it to a batch or a callback, and Percent and EndMessage report from
 * m_done and m_end. m_done counts the accepted records and drops again when the batch reports
 * losses. Once m_end has left kRunning, Step does nothing until Start resets it.
 */
#include "exchange/AImportJob.h"

#include <algorithm>
#include <cstdio>

#include "exchange/AImportRecord.h"
#include "exchange/AImportSource.h"
#include "foundation/MString.h"
#include "resources/resource_ids.h"

AImportJob::AImportJob(AImportSource& source, std::vector<uint16_t> codes, Callback callback)
    : m_source(source), m_codes(std::move(codes)), m_callback(std::move(callback)) {}

AImportJob::AImportJob(AImportSource& source, std::vector<uint16_t> codes, AImportBatch& batch)
    : m_source(source), m_codes(std::move(codes)), m_batch(&batch) {}

// Callers set m_end first, because a loss found here replaces their end state with kRefused.
void AImportJob::FinishBatch() {
    if (!m_batch) return;
    long lost = m_batch->Finish();
    if (lost > 0) {
        m_done = std::max(0L, m_done - lost);
        m_end = AEnd::kRefused;
    }
}

bool AImportJob::Start() {
    m_done = 0;
    m_end = AEnd::kRunning;
    if (!m_source.IsOpen() || !m_source.Rewind()) return false;
    // The unit, rows or source length, must match the position Percent takes.
    m_total = m_source.IsLibrary() ? static_cast<uint64_t>(m_source.LibraryRows()) : m_source.Length();
    return true;
}

bool AImportJob::Step() {
    if (m_end != AEnd::kRunning) return false;
    if (!m_source.ReadRecord(m_done, m_columns)) {
        m_end = m_source.Damaged() ? AEnd::kDamaged : AEnd::kEndOfData;
        FinishBatch();
        return false;
    }
    if (m_batch) {
        // With m_done at 10 and LastLost() at 3, the count becomes 8: the current record was not
        // yet counted, so only two earlier ones come off.
        if (!m_batch->Add(m_codes, m_columns)) {
            // The refused record may be one written earlier in its group.
            m_done = std::max(0L, m_done + 1 - m_batch->LastLost());
            m_end = AEnd::kRefused;
            return false;
        }
    } else if (!m_callback || !m_callback(m_codes, m_columns)) {
        m_end = AEnd::kRefused;
        return false;
    }
    ++m_done;
    return true;
}

void AImportJob::Cancel() {
    if (m_end != AEnd::kRunning) return;
    m_end = AEnd::kCancelled;
    // What was imported before the Cancel stays.
    FinishBatch();
}

int AImportJob::Percent() const {
    if (m_end == AEnd::kEndOfData || m_end == AEnd::kRefused || m_end == AEnd::kDamaged) return 100;
    if (m_total == 0) return 0;
    uint64_t position = m_source.IsLibrary() ? static_cast<uint64_t>(m_done) : m_source.Position();
    // Position 130 of 400 gives 32; the cap holds when the position passes the total.
    return static_cast<int>(std::min<uint64_t>(100, position * 100 / m_total));
}

std::string AImportJob::EndMessage() const {
    char text[1024];
    switch (m_end) {
    case AEnd::kRefused:
        // The resource text must take its arguments in this order: long, string, long. With 7
        // records kept it names record 8.
        std::snprintf(text, sizeof text, MString(IDS_IMPORT_REFUSED).GetText(), m_done + 1,
                      MString(IDS_IMPORT_REFUSED_REASON).GetText(), m_done);
        return text;
    case AEnd::kDamaged:
        std::snprintf(text, sizeof text, MString(IDS_IMPORT_DAMAGED).GetText(), m_done);
        return text;
    default: return {};
    }
}
