#pragma once
// Clipboard and paste layouts: named layout texts kept in the program INI file (the names in
// the section "Paste Filters", each text in "Paste Filters-" + name), the built-in default
// layout, and the address text that Copy Address(es), the record pickers and the paste hot
// key put on the clipboard: each record merged with one layout, in list order.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "database/ARecordParts.h"
#include "foundation/MString.h"

class ADatabase;
class ADatabaseListBox;
class MRecord;
class APreparedLayout;

inline constexpr char kPasteFiltersSection[] = "Paste Filters";
inline constexpr char kPasteFilterKey[] = "PasteFilter";
inline constexpr char kClipboardLayoutKey[] = "ClipboardLayout";

// The most text the gathered addresses may hold, in characters. It only guards against a
// text that would exhaust memory: room for a million records of a layout of five lines.
inline constexpr int32_t kMaxAddressText = 128 * 1024 * 1024;

// "Paste Filters-" + name: the section that holds a layout's lines.
MString PasteLayoutSection(const char* name);

// The layout used when no stored one applies: name, company, street, city line, country, a
// blank line, "Dear [FIRST]," and a blank line, each line ended by CR-LF.
void BuildDefaultClipboardLayout(MString& out);

// What gathering the addresses gave: the text, how many records were merged and how many
// records the selection held (rows whose record can no longer be read are not counted).
struct AAddressText {
    std::string text;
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

// BuildAddressText a stretch of rows at a time, so that a window can show how far it got and
// the user can stop it. Only what the layout shows of a record is read; the rows of a list of
// the database's positions are read in the order's runs under a read hold (a row bound to a
// record that is no longer found at its place is read by its id), the others by their ids.
class AAddressTextJob {
public:
    AAddressTextJob(ADatabaseListBox& list, const char* section, const char* defaultText,
                    int32_t limit = kMaxAddressText);
    ~AAddressTextJob();
    AAddressTextJob(const AAddressTextJob&) = delete;
    AAddressTextJob& operator=(const AAddressTextJob&) = delete;

    // Some rows more; false once every selected row was gone through.
    bool Step();
    int GetPercent() const;
    // The selected rows, and those gone through so far.
    int GetTotal() const { return m_total; }
    int GetDone() const { return m_done; }
    AAddressText& Result() { return m_out; }

private:
    // One record read for the row: merged, or counted only once the text is full.
    void Take(MRecord& record);
    // The rows of the position list from m_row on, in runs of the order.
    void StepPositions();
    void StepIds();

    ADatabaseListBox& m_list;
    ADatabase* m_database;
    std::unique_ptr<APreparedLayout> m_layout;
    ARecordParts m_parts;
    std::unique_ptr<MRecord> m_record;
    std::string m_merged;
    AAddressText m_out;
    size_t m_limit;
    size_t m_used = 0;  // characters gathered
    bool m_full = false;
    int m_total = 0;
    int m_done = 0;
    int m_row = -1;  // the next selected row to go through
    // The last row a run of positions went through, and the record found there.
    int m_lastRow = -1;
    double m_lastId = 0.0;
};

// One record's address text for the Record window; false when it is longer than `limit`.
bool BuildRecordAddressText(ADatabase& database, MRecord& record, const char* section, const char* defaultText,
                            MString& out, int32_t limit = kMaxAddressText);
