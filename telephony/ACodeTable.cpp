#include "telephony/ACodeTable.h"

#include <filesystem>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"
#include "telephony/ADialCodeTable.h"

bool theCodesSortByText = false;

namespace {

MIniFile CodesFile() {
    MIniFile file;
    file.SetPath(CodesFilePath());
    return file;
}

// A text the codes file reads back as written: one line, no blanks at the ends (the file
// format trims them).
bool IsStorableText(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

}  // namespace

std::string CodesFilePath() {
    return (std::filesystem::path(SettingsDirectory()) / MString(IDS_CODES_INI_FILE).GetText()).string();
}

bool ReadCodesSortByText() {
    const MString sort(IDS_CODES_SORT_SECTION);
    return CodesFile().GetBool(sort.GetText(), sort.GetText(), false);
}

bool WriteCodesSortByText(bool byText) {
    const MString sort(IDS_CODES_SORT_SECTION);
    return CodesFile().WriteBool(sort.GetText(), sort.GetText(), byText);
}

// ---- AIniRecord ------------------------------------------------------------------------------

static MObject* CreateIniRecord() { return new AIniRecord(); }
M_IMPLEMENT_RUNTIME_CLASS(AIniRecord, MObject, 0, CreateIniRecord)

AIniRecord::~AIniRecord() = default;

bool AIniRecord::IsEqual(const MObject* other) const {
    return other && other->GetClassKey() == GetClassKey() && Compare(other) == 0;
}

int AIniRecord::Compare(const MObject* other) const {
    const auto* record = dynamic_cast<const AIniRecord*>(other);
    if (!record) return -1;
    return theCodesSortByText ? Utf8CompareNoCase(m_text.View(), record->m_text.View())
                              : Utf8CompareNoCase(m_code.View(), record->m_code.View());
}

MObject* AIniRecord::NewInstance() const { return new AIniRecord(); }

MObject* AIniRecord::Copy(int) const { return new AIniRecord(m_code.GetText(), m_text.GetText()); }

// ---- ACodeTable ------------------------------------------------------------------------------

ACodeTable::ACodeTable(const char* section) : m_section(section) {
    m_section.SetRefCount(0);
    Load();
}

ACodeTable::~ACodeTable() = default;

void ACodeTable::Load() {
    m_codes.SetSize(0);
    const MIniFile file = CodesFile();
    MStringArrayHandle keys(file.GetKeys(m_section.GetText(), false));
    if (!keys || keys->GetSize() == 0) return;
    MStringArrayHandle values(file.GetValues(m_section.GetText(), keys.Get(), false));
    for (int i = 0; i < keys->GetSize(); ++i) {
        const MString* key = keys->GetStringAt(i);
        const MString* value = values ? values->GetStringAt(i) : nullptr;
        MObjectHandle record(new AIniRecord(key ? key->GetText() : "", value ? value->GetText() : ""));
        m_codes.Add(record.Get());
    }
}

bool ACodeTable::Save() {
    std::vector<MProfileEntry> entries;
    for (int i = 0; i < GetCount(); ++i) entries.emplace_back(GetAt(i)->m_code.ToStdString(), GetAt(i)->m_text.ToStdString());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(CodesFilePath()).parent_path(), ec);
    return entries.empty() ? DeleteProfileSection(CodesFilePath(), m_section.View())
                           : ReplaceProfileSection(CodesFilePath(), m_section.View(), entries);
}

int ACodeTable::Add(const AIniRecord& record) {
    if (!IsStorableDialCode(record.m_code.View()) || !IsStorableText(record.m_text.View())) {
        ShowPrompt(MString(IDS_CODE_NOT_STORABLE).View(), MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    MObjectHandle copy(record.Copy());
    return m_codes.Add(copy.Get());
}

void ACodeTable::RemoveAt(int index) { m_codes.RemoveAt(index); }

AIniRecord* ACodeTable::GetAt(int index) const { return static_cast<AIniRecord*>(m_codes.GetAt(index)); }

void ACodeTable::SetSortByText(bool byText) {
    theCodesSortByText = byText;
    m_codes.Sort();
}
