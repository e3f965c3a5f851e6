#pragma once
// The record's own stored texts, read past the current user's field rights. Several layout and
// report rules ask whether a field holds anything (to place a comma or a blank) while the
// text they then append comes through the rights-checked accessors; this is how they ask.
#include "foundation/MString.h"

class MRecord;

struct ARecordStoredTexts {
    explicit ARecordStoredTexts(MRecord& record);

    // First, middle or last name is not empty.
    bool HasNameParts() const {
        return !first.IsEmpty() || !middle.IsEmpty() || !last.IsEmpty();
    }

    MString first, middle, last, suffix, title, company;
    MString city[3], state[3], zip[3];
    MString description[2];
    MString firstNote, secondNote;
};
