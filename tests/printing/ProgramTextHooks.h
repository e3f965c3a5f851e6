#pragma once
// The hooks through which the phone book reaches the printing layer, installed as the
// program's start-up installs them, for tests that run the List and Record windows as the
// program does. Each is kept by an object: what was installed before comes back when it goes,
// so a test leaves the next one as it found it.
#include "phonebook/AListColumns.h"
#include "phonebook/AListLayouts.h"
#include "phonebook/ARecordView.h"
#include "printing/AReportFormat.h"
#include "printing/LayoutText.h"
#include "printing/RecordFieldText.h"

// The texts of the List window's fields.
class ProgramFieldTexts {
public:
    ProgramFieldTexts() : m_old(SetListFieldTextProvider(GetRecordFieldText)) {}
    ~ProgramFieldTexts() { SetListFieldTextProvider(m_old); }
    ProgramFieldTexts(const ProgramFieldTexts&) = delete;
    ProgramFieldTexts& operator=(const ProgramFieldTexts&) = delete;

private:
    AFieldTextProvider m_old;
};

// The label and envelope layouts of the List window: merged with records and read from the
// layout files by the printing layer.
class ProgramListLayouts {
public:
    ProgramListLayouts() : m_old(SetListLayoutFunctions({MergeLayoutText, ReadLayoutText, BuildDefaultLabelLayout})) {}
    ~ProgramListLayouts() { SetListLayoutFunctions(m_old); }
    ProgramListLayouts(const ProgramListLayouts&) = delete;
    ProgramListLayouts& operator=(const ProgramListLayouts&) = delete;

private:
    AListLayoutFunctions m_old;
};

// The name a record is shown by in the Record window's header.
class ProgramDisplayName {
public:
    ProgramDisplayName() : m_old(ARecordView::theDisplayName) { ARecordView::theDisplayName = AppendRecordDisplayName; }
    ~ProgramDisplayName() { ARecordView::theDisplayName = m_old; }
    ProgramDisplayName(const ProgramDisplayName&) = delete;
    ProgramDisplayName& operator=(const ProgramDisplayName&) = delete;

private:
    decltype(ARecordView::theDisplayName) m_old;
};
