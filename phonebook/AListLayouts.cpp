// The List window's per-position services for label and envelope runs.
#include "phonebook/AListLayouts.h"

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/APhonebookSettings.h"

namespace {

// All three pointers start out null until SetListLayoutFunctions runs, so each use below tests the
// pointer it is about to call.
AListLayoutFunctions theLayoutFunctions;

// The layouts of the current label and envelope runs, set at their first position.
MString& LabelLayout() {
    // Lives from first use to program end, so the layout read at position 1 still serves the later
    // positions of the run.
    static MString layout;
    return layout;
}

MString& EnvelopeLayout() {
    static MString layout;
    return layout;
}

}  // namespace

AListLayoutFunctions SetListLayoutFunctions(const AListLayoutFunctions& functions) {
    AListLayoutFunctions old = theLayoutFunctions;
    theLayoutFunctions = functions;
    return old;
}

const AListLayoutFunctions& GetListLayoutFunctions() { return theLayoutFunctions; }

namespace {

// The record of a position merged with `layout`: 1, 0 (skip) or -1 (end).
int MergePosition(ADatabaseView& view, bool selectedOnly, int n, int size, MString& text, const MString& layout) {
    double id = view.GetRecordIdAt(selectedOnly, n);
    // Has to come before the next test: in a categories list a negative id only skips the
    // position, while in other list types it ends the run, as 0 does in all.
    if (id < 0.0 && view.GetListType() == kListCategories) return 0;
    if (id <= 0.0) return -1;
    ADatabase* database = view.GetListDatabase();
    if (!database || !theLayoutFunctions.merge) return -1;
    MRecord record;
    // A record that cannot be read costs only its own position; a failed merge below ends the
    // whole run.
    if (!database->ReadRecord(record, id)) return 0;
    record.LoadTypeNames(*database);
    return theLayoutFunctions.merge(database, text, size, record, layout.GetText()) ? 1 : -1;
}

}  // namespace

int ADatabaseView::FormatLabelRecord(bool selectedOnly, int n, int size, MString& text) {
    // Positions count from 1, and a run has to start there: starting at 2 would merge with the
    // layout left by the run before.
    if (n == 1) {
        if (!theLayoutFunctions.read || !theLayoutFunctions.defaultLabel) return -1;
        MString* stored = theIniFile.GetString(ListProductSection().GetText(), "LastLayout", "");
        MString name = stored ? *stored : MString();
        // The text is copied out first, because the object may be gone once its reference is
        // released.
        if (stored) stored->Release();
        MString builtIn;
        theLayoutFunctions.defaultLabel(builtIn);
        MString section = MString("LabelLayouts-") + name;
        if (!theLayoutFunctions.read(section.GetText(), LabelLayout(), builtIn.GetText())) return -1;
    }
    return MergePosition(*this, selectedOnly, n, size, text, LabelLayout());
}

int ADatabaseView::FormatEnvelopeRecord(bool selectedOnly, int n, int size, MString& text) {
    // At position 1 `text` brings the layout in, and it is copied before the merge writes its
    // result to the same string.
    if (n == 1) EnvelopeLayout() = text;
    return MergePosition(*this, selectedOnly, n, size, text, EnvelopeLayout());
}
