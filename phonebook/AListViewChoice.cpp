/*
 * Writes a list choice to the open database's settings, each list type storing only the settings
 * it uses. A call range is checked before any of its values is written, and the type goes last, so
 * a refused range leaves the stored type as it was.
 */
#include "phonebook/AListViewChoice.h"

#include "phonebook/ADatabaseView.h"
#include "phonebook/APhonebookSettings.h"

int CompareDays(const CalTime& a, const CalTime& b) {
    // 13 and 32 exceed any month and day, so the keys order as the dates do: 31 December 2024
    // gives 842399 and 1 January 2025 gives 842433.
    auto key = [](const CalTime& t) { return (t.GetYear() * 13 + t.GetMonth()) * 32 + t.GetDay(); };
    int ka = key(a), kb = key(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

CalTime TodaysDate() {
    CalTime now;
    return CalTime(0, 0, 0, now.GetDay(), now.GetMonth(), now.GetYear());
}

bool StoreListViewChoice(const AListViewChoice& c) {
    const char* keys[] = {"ListColumn1", "ListColumn2", "ListColumn3"};
    for (int i = 0; i < 3; ++i) SetDatabaseString(keys[i], c.columns[static_cast<size_t>(i)].GetText());
    switch (c.type) {
    case kListCategories:
        SetDatabaseString(kListViewResult, c.result.GetText());
        SetDatabaseInt(kCategoryIndex, c.categoryIndex);
        break;
    case kListCalls: {
        // A missing end counts as today for the check only, so a From of tomorrow without a Thru
        // is refused.
        CalTime from = c.from ? *c.from : TodaysDate();
        CalTime thru = c.thru ? *c.thru : TodaysDate();
        if (CompareDays(from, thru) > 0) return false;
        SetDatabaseBool(kListViewAscending, c.callsAscending);
        if (c.from)
            ADatabaseView::WriteListDate(kListDateFrom, *c.from);
        else
            SetDatabaseString(kListDateFrom, "");
        if (c.thru)
            ADatabaseView::WriteListDate(kListDateThru, *c.thru);
        else
            SetDatabaseString(kListDateThru, "");
        break;
    }
    case kListQueue:
        SetDatabaseInt(kListViewIndex, 0);
        SetDatabaseBool(kListViewAscending, true);
        break;
    default:
        SetDatabaseInt(kListViewIndex, c.sortIndex);
        SetDatabaseBool(kListViewAscending, c.ascending);
        break;
    }
    SetDatabaseInt(kListViewType, c.type);
    return true;
}
