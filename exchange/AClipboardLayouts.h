#pragma once
// Clipboard and paste layouts: named layout texts kept in the program INI file (the names in
// the section "Paste Filters", each text in "Paste Filters-" + name), the built-in default
// layout, and the address text that Copy Address(es), the record pickers and the paste hot
// key put on the clipboard: each record merged with one layout, in list order.
#include <cstdint>

#include "foundation/MString.h"

class ADatabase;
class ADatabaseListBox;
class MRecord;

inline constexpr char kPasteFiltersSection[] = "Paste Filters";
inline constexpr char kPasteFilterKey[] = "PasteFilter";
inline constexpr char kClipboardLayoutKey[] = "ClipboardLayout";

// The most text the gathered addresses may hold, in characters. It only guards against a
// text that would exhaust memory: far beyond any real selection of addresses.
inline constexpr int32_t kMaxAddressText = 16 * 1024 * 1024;

// "Paste Filters-" + name: the section that holds a layout's lines.
MString PasteLayoutSection(const char* name);

// The layout used when no stored one applies: name, company, street, city line, country, a
// blank line, "Dear [FIRST]," and a blank line, each line ended by CR-LF.
void BuildDefaultClipboardLayout(MString& out);

// What gathering the addresses gave: the text, how many records were merged and how many
// records the selection held (rows whose record can no longer be read are not counted).
struct AAddressText {
    MString text;
    int merged = 0;
    int records = 0;
    // Every record of the selection is in the text.
    bool IsComplete() const { return merged == records; }
};

// Merges every selected row's record, in list order, with one layout into `out.text`. The
// layout is read from `section` (the default text when the section holds no lines); with no
// section `defaultText` is the layout itself. A record whose text would carry the whole past
// `limit` characters ends the gathering, and `out` says how many were merged.
void BuildAddressText(ADatabaseListBox& list, const char* section, const char* defaultText, AAddressText& out,
                      int32_t limit = kMaxAddressText);

// One record's address text for the Record window; false when it is longer than `limit`.
bool BuildRecordAddressText(ADatabase& database, MRecord& record, const char* section, const char* defaultText,
                            MString& out, int32_t limit = kMaxAddressText);
