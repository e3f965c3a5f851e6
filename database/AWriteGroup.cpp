/*
 * Join, the record's write and then Wrote make one cycle; Wrote, Tick and the destructor all close
 * a group through End, which does nothing when none is open.
 */
#include "database/AWriteGroup.h"

#include "database/ADatabase.h"

AWriteGroup::AWriteGroup(ADatabase& database) : m_database(database) {}

AWriteGroup::~AWriteGroup() { End(true); }

bool AWriteGroup::Join() {
    if (m_open) return true;
    if (!m_database.BeginBulk()) return false;
    m_open = true;
    m_held = 0;
    m_start = m_clock();
    return true;
}

bool AWriteGroup::Due() const {
    return m_open && (m_held >= m_maxRecords || m_clock() - m_start >= m_maxAge);
}

bool AWriteGroup::Wrote() {
    if (!m_open) return true;
    ++m_held;
    return Due() ? End(true) : true;
}

bool AWriteGroup::Tick() { return Due() ? End(true) : true; }

bool AWriteGroup::End(bool commit) {
    if (!m_open) return true;
    // Cleared before the outcome is known, so a failed commit is not tried again by the
    // destructor.
    m_open = false;
    m_held = 0;
    const bool ok = m_database.EndBulk(commit);
    if (commit && ok) ++m_committed;
    return !commit || ok;
}
