#include "telephony/ADialCodeTable.h"

#include <string>
#include <vector>

#include "foundation/MStringArray.h"
#include "platform/PrivateProfile.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {

// The section's keys and values in file order, shared by every user of the dial codes.
struct DialCodeCache {
    MStringArrayHandle keys;
    MStringArrayHandle values;
    bool loaded = false;
};

DialCodeCache& TheDialCodeCache() {
    static DialCodeCache cache;
    return cache;
}

const MString& SectionName() {
    static const MString name(IDS_DIAL_CODE_TABLE);
    return name;
}

// Fills the cache from `ini` when it is not loaded; the flag is left to the caller.
void FillCache(const MIniFile& ini, DialCodeCache& cache) {
    if (cache.loaded) return;
    cache.keys.Attach(ini.GetKeys(SectionName().GetText(), false));
    if (cache.keys && cache.keys->GetSize() > 0)
        cache.values.Attach(ini.GetValues(SectionName().GetText(), cache.keys.Get(), false));
    else
        cache.values.Attach(nullptr);
}

int CacheSize(const DialCodeCache& cache) { return cache.keys ? cache.keys->GetSize() : 0; }

const char* CacheText(const MStringArrayHandle& array, int index) {
    const MString* s = array ? array->GetStringAt(index) : nullptr;
    return s ? s->GetText() : "";
}

}  // namespace

MString GetDialCodeSectionName() { return SectionName(); }

void InvalidateDialCodeCache() { TheDialCodeCache().loaded = false; }

void ApplyDialCodes(const MIniFile& ini, MString& number, const char* replacement) {
    DialCodeCache& cache = TheDialCodeCache();
    FillCache(ini, cache);
    cache.loaded = true;
    int count = CacheSize(cache);
    if (count == 0) return;
    number = Utf8ToUpper(number.View());
    for (int i = 0; i < count; ++i) {
        const char* code = CacheText(cache.keys, i);
        if (!*code) continue;
        number.ReplaceAll(code, replacement ? replacement : CacheText(cache.values, i), false);
    }
}

bool IsStorableDialCode(std::string_view code) {
    if (code.empty()) return false;
    if (code.find_first_of("=\r\n") != std::string_view::npos) return false;
    if (code.front() == ';' || code.front() == '[') return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    return !blank(code.front()) && !blank(code.back());
}

// ---- AIniDialCodeRecord ----------------------------------------------------------------------

static MObject* CreateDialCodeRecord() { return new AIniDialCodeRecord(); }
M_IMPLEMENT_RUNTIME_CLASS(AIniDialCodeRecord, MObject, 0, CreateDialCodeRecord)

AIniDialCodeRecord::~AIniDialCodeRecord() = default;

bool AIniDialCodeRecord::IsEqual(const MObject* other) const {
    return other && other->GetClassKey() == GetClassKey() && Compare(other) == 0;
}

int AIniDialCodeRecord::Compare(const MObject* other) const {
    const auto* record = dynamic_cast<const AIniDialCodeRecord*>(other);
    if (!record) return -1;
    return m_code.Compare(record->m_code);
}

MObject* AIniDialCodeRecord::NewInstance() const { return new AIniDialCodeRecord(); }

MObject* AIniDialCodeRecord::Copy(int) const {
    return new AIniDialCodeRecord(m_code.GetText(), m_value.GetText());
}

// ---- ADialCodeTable --------------------------------------------------------------------------

ADialCodeTable::ADialCodeTable(const MIniFile& ini, const char* section)
    : m_ini(ini), m_section(section) {
    m_ini.SetRefCount(0);  // a member, never released
    m_section.SetRefCount(0);
    Load();
}

ADialCodeTable::~ADialCodeTable() = default;

void ADialCodeTable::Load() {
    m_codes.SetSize(0);
    DialCodeCache& cache = TheDialCodeCache();
    DialCodeCache own;
    // Only the dial code section itself goes through the shared cache.
    DialCodeCache& source =
        Utf8CompareNoCase(m_section.View(), SectionName().View()) == 0 ? cache : own;
    if (&source == &own) {
        own.keys.Attach(m_ini.GetKeys(m_section.GetText(), false));
        if (CacheSize(own) > 0)
            own.values.Attach(m_ini.GetValues(m_section.GetText(), own.keys.Get(), false));
    } else {
        FillCache(m_ini, cache);
        cache.loaded = true;
    }
    for (int i = 0; i < CacheSize(source); ++i) {
        MObjectHandle record(
            new AIniDialCodeRecord(CacheText(source.keys, i), CacheText(source.values, i)));
        m_codes.Add(record.Get());
    }
}

bool ADialCodeTable::Save() {
    std::vector<MProfileEntry> entries;
    entries.reserve(static_cast<size_t>(m_codes.GetSize()));
    for (int i = 0; i < m_codes.GetSize(); ++i) {
        const AIniDialCodeRecord* record = GetAt(i);
        entries.emplace_back(record->m_code.ToStdString(), record->m_value.ToStdString());
    }
    bool written = false;
    std::string path = m_ini.GetFullPath();
    if (!path.empty()) {
        written = entries.empty() ? DeleteProfileSection(path, m_section.View())
                                  : ReplaceProfileSection(path, m_section.View(), entries);
    }
    InvalidateDialCodeCache();
    return written;
}

int ADialCodeTable::Add(const AIniDialCodeRecord& record) {
    if (!IsStorableDialCode(record.m_code.View())) {
        ShowPrompt(MString(IDS_DIAL_CODE_NOT_STORABLE).View(), MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    MObjectHandle copy(record.Copy());
    return m_codes.Add(copy.Get());
}

void ADialCodeTable::RemoveAt(int index) { m_codes.RemoveAt(index); }

AIniDialCodeRecord* ADialCodeTable::GetAt(int index) const {
    return static_cast<AIniDialCodeRecord*>(m_codes.GetAt(index));
}
