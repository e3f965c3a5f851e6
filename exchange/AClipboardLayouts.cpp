#include "exchange/AClipboardLayouts.h"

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

void BuildAddressText(ADatabaseListBox& list, const char* section, const char* defaultText, AAddressText& out,
                      int32_t limit) {
    out = AAddressText{};
    ADatabase* database = list.GetDatabase();
    if (!database) return;
    const MString layout = LayoutFor(section, defaultText);
    std::string text;
    int32_t used = 0;  // characters gathered so far
    bool full = false;
    list.GetSelectedCount();  // captions are never part of a selection
    MRecord record;
    for (int n = 0;; ++n) {
        const int row = list.GetSelectedRow(n);
        if (row < 0) break;
        const double id = list.GetItemRecordId(row);
        if (id == 0.0 || !database->ReadRecord(record, id)) continue;
        ++out.records;
        if (full) continue;
        record.LoadTypeNames(*database);
        MString merged;
        if (MergeLayoutText(database, merged, limit - used, record, layout.GetText()) != 1) {
            // Nothing after it is taken either, so the text keeps the list's order; the
            // count tells the user how far it got.
            full = true;
            continue;
        }
        used += static_cast<int32_t>(Utf8Length(merged.View()));
        text += merged.View();
        ++out.merged;
    }
    out.text = text;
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
