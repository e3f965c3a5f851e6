#pragma once
// What the Record window needs of its document and of the List window: the Record window's
// record-access object, telling the List window about records written, added and deleted,
// and the List window's entry services for moving through its lines. The document implements
// it; without a List window the list answers are "no list".
class ADatabase;
class ADatabaseDoc;
class ADatabaseView;
class MRecord;

class ARecordDocument {
public:
    virtual ~ARecordDocument() = default;

    // The Record window's record-access object; null while no database is open.
    virtual ADatabase* GetRecordDatabase() = 0;

    // ---- the List window told ----
    // A stored record was written (its line is re-placed; `select` selects it).
    virtual void RecordWritten(double id, bool select) = 0;
    // A record was added (every view is brought up to date when `notify`).
    virtual void RecordInserted(double id, bool notify) = 0;
    // A record was deleted (its line goes).
    virtual void RecordDeleted(double id) = 0;
    // Selects the record's line; false when the list does not hold it.
    virtual bool ShowRecordInList(double id, bool select) = 0;
    // Makes the list's first line current, which shows its record in the Record window.
    virtual void SelectFirstEntry() = 0;
    // The List window's list type (2 without a List window).
    virtual int GetListViewType() = 0;

    // ---- the List window's lines ----
    virtual bool HasListView() = 0;
    virtual int GetListCount() = 0;
    // The current line, -1 when none.
    virtual int GetCurrentEntry() = 0;
    virtual bool FirstEntry() = 0;
    virtual bool LastEntry() = 0;
    virtual bool NextEntry() = 0;
    virtual bool PreviousEntry() = 0;
    virtual double GetCurrentRecordId() = 0;
    // The record of the line with the list's caret, 0 when none.
    virtual double GetCaretRecordId() = 0;
    // Moves to the first record of the next (previous) initial letter after the record and
    // reads it into `record`; false when there is none.
    virtual bool NextLetter(MRecord& record) = 0;
    virtual bool PreviousLetter(MRecord& record) = 0;
};

// The Record window's side of a phone book document: the document's Record-window record
// access, and its List view for the list's lines. Records the Record window wrote, added or
// deleted itself (under its own lock) are reported to the List view here.
class ARecordDocumentLink : public ARecordDocument {
public:
    explicit ARecordDocumentLink(ADatabaseDoc& document) : m_document(document) {}
    ADatabaseDoc& Document() { return m_document; }

    ADatabase* GetRecordDatabase() override;
    void RecordWritten(double id, bool select) override;
    void RecordInserted(double id, bool notify) override;
    void RecordDeleted(double id) override;
    bool ShowRecordInList(double id, bool select) override;
    void SelectFirstEntry() override;
    int GetListViewType() override;
    bool HasListView() override;
    int GetListCount() override;
    int GetCurrentEntry() override;
    bool FirstEntry() override;
    bool LastEntry() override;
    bool NextEntry() override;
    bool PreviousEntry() override;
    double GetCurrentRecordId() override;
    double GetCaretRecordId() override;
    bool NextLetter(MRecord& record) override;
    bool PreviousLetter(MRecord& record) override;

private:
    ADatabaseView* List();
    ADatabaseDoc& m_document;
};
