#include "exchange/AImportJob.h"

#include <algorithm>
#include <cstdio>

#include "exchange/AImportSource.h"
#include "foundation/MString.h"
#include "resources/resource_ids.h"

AImportJob::AImportJob(AImportSource& source, std::vector<uint16_t> codes, Callback callback)
    : m_source(source), m_codes(std::move(codes)), m_callback(std::move(callback)) {}

bool AImportJob::Start() {
    m_done = 0;
    m_end = AEnd::kRunning;
    if (!m_source.IsOpen() || !m_source.Rewind()) return false;
    m_total = m_source.IsLibrary() ? static_cast<uint64_t>(m_source.LibraryRows()) : m_source.Length();
    return true;
}

bool AImportJob::Step() {
    if (m_end != AEnd::kRunning) return false;
    if (!m_source.ReadRecord(m_done, m_columns)) {
        m_end = m_source.Damaged() ? AEnd::kDamaged : AEnd::kEndOfData;
        return false;
    }
    if (!m_callback || !m_callback(m_codes, m_columns)) {
        m_end = AEnd::kRefused;
        return false;
    }
    ++m_done;
    return true;
}

void AImportJob::Cancel() {
    if (m_end == AEnd::kRunning) m_end = AEnd::kCancelled;
}

int AImportJob::Percent() const {
    if (m_end == AEnd::kEndOfData || m_end == AEnd::kRefused || m_end == AEnd::kDamaged) return 100;
    if (m_total == 0) return 0;
    uint64_t position = m_source.IsLibrary() ? static_cast<uint64_t>(m_done) : m_source.Position();
    return static_cast<int>(std::min<uint64_t>(100, position * 100 / m_total));
}

std::string AImportJob::EndMessage() const {
    char text[1024];
    switch (m_end) {
    case AEnd::kRefused:
        std::snprintf(text, sizeof text, MString(IDS_IMPORT_REFUSED).GetText(), m_done + 1,
                      MString(IDS_IMPORT_REFUSED_REASON).GetText(), m_done);
        return text;
    case AEnd::kDamaged:
        std::snprintf(text, sizeof text, MString(IDS_IMPORT_DAMAGED).GetText(), m_done);
        return text;
    default: return {};
    }
}
