/*
 * Turns the choices of an import into what the run needs: a format text into a reader code and a
 * file filter, a layout name into its stored fields, and a column mapping into field codes. A
 * format is recognised by comparing its text with the string resources, so a text taken from
 * ImportFormatNames finds its code and filter again. Loading, saving and erasing a layout share
 * theIniFile and meet in the section name that ImportLayoutSection builds.
 */
#include "exchange/AImportSetup.h"

#include "exchange/AImportRecord.h"
#include "exchange/AImportSource.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "resources/resource_ids.h"

namespace {

std::string ImportSetupText(int id) { return MString(id).ToStdString(); }

struct FormatFilter {
    int nameId;
    int filterId;
};

// A format without an entry here, such as IDS_IMPORT_FMT_UNKNOWN, gets the all-files filter.
constexpr FormatFilter kFilters[] = {
    {IDS_IMPORT_FMT_CARDFILE, IDS_FILTER_CARDFILE}, {IDS_IMPORT_FMT_CSV, IDS_FILTER_CSV},
    {IDS_IMPORT_FMT_DBF, IDS_FILTER_DBF},           {IDS_IMPORT_FMT_DIF, IDS_FILTER_DIF},
    {IDS_IMPORT_FMT_QKD, IDS_FILTER_QKD},           {IDS_IMPORT_FMT_TVN, IDS_FILTER_TVN},
    {IDS_IMPORT_FMT_TXT, IDS_FILTER_TXT},           {IDS_IMPORT_FMT_SLK, IDS_FILTER_SLK},
    {IDS_IMPORT_FMT_WKQ, IDS_FILTER_WKQ},           {IDS_IMPORT_FMT_WK, IDS_FILTER_WK},
    {IDS_IMPORT_FMT_WR1, IDS_FILTER_WR1},           {IDS_IMPORT_FMT_XLS, IDS_FILTER_XLS},
};

}  // namespace

std::vector<std::string> ImportFormatNames(bool libraryLoaded) {
    if (!libraryLoaded) {
        // The same five ids are tested in ImportFormatCode; one added only here would be sent to
        // the library that is not loaded.
        return {ImportSetupText(IDS_IMPORT_FMT_CARDFILE), ImportSetupText(IDS_IMPORT_FMT_CSV), ImportSetupText(IDS_IMPORT_FMT_QKD),
                ImportSetupText(IDS_IMPORT_FMT_TVN), ImportSetupText(IDS_IMPORT_FMT_TXT)};
    }
    return {ImportSetupText(IDS_IMPORT_FMT_CARDFILE), ImportSetupText(IDS_IMPORT_FMT_CSV), ImportSetupText(IDS_IMPORT_FMT_DBF),
            ImportSetupText(IDS_IMPORT_FMT_DIF),      ImportSetupText(IDS_IMPORT_FMT_QKD), ImportSetupText(IDS_IMPORT_FMT_TVN),
            ImportSetupText(IDS_IMPORT_FMT_TXT),      ImportSetupText(IDS_IMPORT_FMT_SLK), ImportSetupText(IDS_IMPORT_FMT_WKQ),
            ImportSetupText(IDS_IMPORT_FMT_WK),       ImportSetupText(IDS_IMPORT_FMT_WR1), ImportSetupText(IDS_IMPORT_FMT_XLS),
            ImportSetupText(IDS_IMPORT_FMT_UNKNOWN)};
}

int ImportFormatCode(const std::string& formatText) {
    for (int id : {IDS_IMPORT_FMT_CARDFILE, IDS_IMPORT_FMT_CSV, IDS_IMPORT_FMT_QKD, IDS_IMPORT_FMT_TVN,
                   IDS_IMPORT_FMT_TXT}) {
        // The string id itself serves as the format code.
        if (formatText == ImportSetupText(id)) return id;
    }
    return kImportLibrary;
}

std::string ImportFormatFilter(const std::string& formatText) {
    for (const FormatFilter& f : kFilters) {
        if (formatText == ImportSetupText(f.nameId)) return ImportSetupText(f.filterId);
    }
    return ImportSetupText(IDS_FILTER_ALL);
}

std::string ImportLayoutSection(const std::string& name) { return ImportSetupText(IDS_KEY_IMPORT_LAYOUTS) + "-" + name; }

std::vector<std::string> LoadImportLayout(const std::string& name) {
    std::vector<std::string> fields;
    if (name.empty()) return fields;
    MStringArrayHandle values(theIniFile.GetValues(ImportLayoutSection(name).c_str(), nullptr, true));
    if (!values.Get()) return fields;
    for (int i = 0; i < values->GetSize(); ++i) {
        const MString* v = values->GetStringAt(i);
        // A null entry is kept as empty text, so that the later fields stay with their columns.
        fields.push_back(v ? v->ToStdString() : std::string());
    }
    return fields;
}

void SaveImportLayout(const std::string& name, const std::vector<std::string>& fields) {
    const std::string section = ImportLayoutSection(name);
    // Without this, saving three fields over a layout of five would leave the old keys 3 and 4 in
    // place.
    theIniFile.DeleteSection(section.c_str());
    for (size_t i = 0; i < fields.size(); ++i)
        theIniFile.WriteString(section.c_str(), std::to_string(i).c_str(), fields[i].c_str());
}

void EraseImportLayout(const std::string& name) { theIniFile.DeleteSection(ImportLayoutSection(name).c_str()); }

std::vector<uint16_t> BuildImportColumnCodes(const std::vector<unsigned>& mapping,
                                             const std::vector<uint16_t>& columnMap) {
    std::vector<uint16_t> codes;
    codes.reserve(mapping.size());
    for (unsigned k : mapping) {
        // With three entries in columnMap, k = 3 takes entry 2, while k = 4 lies past the end and
        // counts as unattached. Each column yields exactly one code, which keeps codes[i] with
        // column i in ImportRecord.
        if (k == 0 || k - 1 >= columnMap.size()) codes.push_back(kImportColumnUnattached);
        else codes.push_back(columnMap[k - 1]);
    }
    return codes;
}
