#pragma once
// The record pickers: a list of every record of the List window's database in its sorted
// order, looking like the List window, from which the user picks records whose addresses go
// to the clipboard. "Select Record(s)" merges them with a layout text handed in by the
// scripting command; "Hotkey Paste" with a stored paste layout the user picks.
#include <QAbstractScrollArea>
#include <QFont>
#include <QMargins>
#include <QRect>

#include "foundation/MDialogTemplate.h"
#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"
#include "phonebook/ADatabaseListBox.h"

class ADatabase;
class ADatabaseDoc;

// The list control of the pickers (control 4401): rows of ADatabaseListBox, extended
// selection with mouse and keys; typed characters go to the dialog.
class ARecordPickerList : public QAbstractScrollArea, public AListBoxObserver {
    Q_OBJECT
public:
    ARecordPickerList(const MDialogItemTemplate& item, QWidget* parent);
    ~ARecordPickerList() override;

    ADatabaseListBox& List() { return m_list; }
    int RowHeight() const { return m_rowHeight; }
    int VisibleRows() const;
    // The row at a point of the viewport, -1 below the last.
    int RowAt(int y) const;
    QRect RowRect(int row) const;
    void ScrollToTop(int row);

    void OnRowsReset() override;
    void OnRepaint() override;
    void OnTopIndex(int row) override;

signals:
    void selectionChanged();
    void rowDoubleClicked(int row);
    void characterTyped(uint character);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollRange();
    void MoveCaret(int row, Qt::KeyboardModifiers modifiers);
    ADatabaseListBox m_list;
    QFont m_font;
    int m_rowHeight = 16;
    int m_anchor = -1;
};

class ARecordPickerDialog : public MDialog {
    Q_OBJECT
public:
    // Over the List window's record-access object and its document; the template is
    // "Select Record(s)" unless a dialog built on this one names its own.
    ARecordPickerDialog(QWidget* parent, ADatabase* database, ADatabaseDoc* document, int templateId = 0,
                        std::uint32_t helpContext = 0);

    // The layout text the picked records are merged with on OK.
    void SetLayoutText(const MString& text) { m_layout = text; }
    // The window the dialog opens over, as over its owner: another program's, known only by
    // its place on the screen (`frame`, with what its window manager's frame adds around it).
    // Without one the dialog opens in the middle of the screen.
    void SetOwnerPlace(const QRect& frame, const QMargins& margins) {
        m_ownerFrame = frame;
        m_ownerMargins = margins;
    }

    bool OnInitDialog() override;
    void OnOK() override;
    ARecordPickerList* PickerList() const;

protected:
    // Puts the picked records' text on the clipboard; false keeps the dialog open.
    virtual bool CopyPicked();
    void UpdateOk();

    ADatabase* m_database;
    ADatabaseDoc* m_document;
    MString m_layout;

private:
    void OnCharacter(uint character);
    void CenterOverOwner();
    QRect m_ownerFrame;
    QMargins m_ownerMargins;
};

class AHotkeyPasteDialog : public ARecordPickerDialog {
    Q_OBJECT
public:
    AHotkeyPasteDialog(QWidget* parent, ADatabase* database, ADatabaseDoc* document);
    bool OnInitDialog() override;

protected:
    bool CopyPicked() override;
};
