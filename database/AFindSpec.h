#pragma once
// The search specification that Find, Locate, Replace and the DDE find command build for the
// find workers and for MRecord::FindText / MRecord::ReplaceText.
#include <cstdint>

#include "foundation/MString.h"

struct AFindSpec {
    // Flags.
    static constexpr uint16_t kMatchCase = 0x0001;
    static constexpr uint16_t kWholeWord = 0x0002;
    // Fields that do not contain the text; for replacing: replace the whole value.
    static constexpr uint16_t kNegate = 0x0004;
    static constexpr uint16_t kBeginsWith = 0x0008;
    static constexpr uint16_t kEntireDatabase = 0x0010;
    static constexpr uint16_t kCurrentList = 0x0020;
    static constexpr uint16_t kSelections = 0x0040;
    static constexpr uint16_t kFindAll = 0x0100;
    static constexpr uint16_t kFindNext = 0x0200;
    static constexpr uint16_t kKeepSelections = 0x0400;
    static constexpr uint16_t kNewList = 0x0800;

    // Field codes besides 0..32 (theSearchFieldTable) and above 32 (one telephone number,
    // extension or user field named by m_fieldName).
    static constexpr int32_t kSortTextCode = -1;

    // Takes the text to look for; a leading "!" is removed and recorded as kNegate.
    void SetFindText(const char* text) {
        if (text && text[0] == '!') {
            m_findText = text + 1;
            m_flags |= kNegate;
        } else {
            m_findText = text;
        }
    }

    MString m_findText;
    int32_t m_fieldCode = 0;
    MString m_fieldName;  // the text of the chosen entry of the dialog's field list
    uint16_t m_flags = 0;
    int32_t m_resumeListPos = 0;   // where the next search goes on in the list
    int32_t m_resumeFieldPos = 0;  // and within the record's candidates
};
