#pragma once
// What the Print Labels dialog decides before a label run, kept apart from its window: the
// checks of its input, the label count of full pages, and the layout or text section's font,
// justification and text.
#include <cstdint>
#include <string>

#include "foundation/MString.h"
#include "printing/ALabelJob.h"

class ADatabaseDoc;

// The dialog's choices as typed.
struct APrintLabelsInput {
    bool addressMode = true;
    bool selections = false;
    std::string count;          // 815 (address) or 816 (text)
    bool perRecord = true;      // 817 shows "per Record" (address)
    bool fullPages = false;     // 818 shows "Full Page(s)" (text)
    std::string copies;         // 813 (text)
    std::string layout;         // 801 (address) or the label text name 820 (text)
    std::string startRow;
    std::string startColumn;
    std::string sheet;
    std::string printer;
};

// The first failing check: its message's string id and the id of the control that gets the
// focus (0: none); {0, 0} when everything may run.
struct ACheckResult {
    int messageId = 0;
    int focusId = 0;
};
// A count, copies, row or column below 1 is refused like an empty one (a negative count would
// otherwise mean "no limit").
ACheckResult CheckPrintLabelsInput(const APrintLabelsInput& input);
// After the checks: the start position against the sheet's own rows and columns (a sheet
// without "Rows" or "Columns" has none, so every start is refused).
ACheckResult CheckStartPosition(const APrintLabelsInput& input);

// A text read as a decimal integer: leading blanks, an optional sign, then the digits up to
// the first other character; 0 for an empty text, kept within 32 bits.
int GetWindowTextInt(std::string_view text);

// The labels from the start position to the end of the n-th page: n * rows * columns +
// (1 - start row) * columns - start column + 1, never below 0.
int FullPagesLabelCount(int pages, int rows, int columns, int startRow, int startColumn);

// The INI section of a label layout ("LabelLayouts-name") or of a label text
// ("CreateLayouts-name").
MString LabelLayoutSection(const std::string& name);
MString LabelTextSection(const std::string& name);
// "CENTER" 1, "RIGHT" 2, anything else 0 (exact words).
int ReadLabelJustification(const MString& section);
// The label text of a section: each line followed by CR-LF, tabs restored. Field tags stay text.
MString ReadLabelText(const MString& section);
// The label font: the section's "LastLabelFont", else the product section's. False when none
// is stored (the default font then prints); `font` and `color` are set when one is.
bool ReadLabelFont(const MString& section, APrintFont& font, uint32_t& color);

// Fills the run settings from the checked input (the sheet name, the start, copies, labels per
// record and the request limit, the Test Page's limits). `listCount` is the number of List
// entries (or selected entries) the run goes over; -1 without a document.
ALabelRunSettings BuildLabelRunSettings(const APrintLabelsInput& input, bool test, int listCount);

// The address-label text callback over the document's List window (-1 without a document), and
// the text-label callback repeating `text` (-1 when it is empty).
ALabelTextCallback AddressLabelCallback(ADatabaseDoc* document, bool selections);
ALabelTextCallback TextLabelCallback(const MString& text);
