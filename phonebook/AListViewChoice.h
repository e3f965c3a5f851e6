#pragma once
// What the Choose List View dialog chose, and how it is stored in the open database's settings.
#include <array>
#include <optional>

#include "foundation/CalTime.h"
#include "foundation/MString.h"

struct AListViewChoice {
    int type = 2;             // 1 Rolodex ... 7 Queue
    int sortIndex = 0;        // Rolodex, All Records, Current List, Selections
    bool ascending = true;    // the same types
    int categoryIndex = 0;    // Category(s)
    MString result = "Normal";
    std::optional<CalTime> from;  // Calls; none: "Today", whatever day the list is made on
    std::optional<CalTime> thru;
    bool callsAscending = true;
    std::array<MString, 3> columns{MString("Sort Field"), MString("Sort Field"), MString("Sort Field")};
};

// -1, 0 or 1 as the day of `a` is before, the same as or after the day of `b`.
int CompareDays(const CalTime& a, const CalTime& b);
// Today at midnight.
CalTime TodaysDate();

// Stores the columns, then the settings of the chosen type and the type itself. False (and only
// the columns stored) for a call range whose From is after its Thru. A "Today" end of the range
// is stored empty, so that the list reads it as the day it is made; other dates with four-digit
// years.
bool StoreListViewChoice(const AListViewChoice& choice);
