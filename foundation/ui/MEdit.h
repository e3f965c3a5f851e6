#pragma once
// The library's edit controls. MEdit is the one-line edit (lines in and out as lists, caret to
// the end after the current event, optional capitals); MEditInt takes only integers within a
// range; MEditMLE is the multi-line edit in which Enter starts a new line and lines may be
// limited in length; MEditMLEGlobal is a multi-line edit without a text limit that can take
// the place of an existing control of a dialog. Refused keys beep and are dropped.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "foundation/MDialogTemplate.h"

class MArray;

class MEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MEdit(QWidget* parent = nullptr);
    MEdit(const MDialogItemTemplate& item, QWidget* parent);

    // The text as lines (see SplitEditLines); a one-line edit has at most one.
    void GetLines(std::vector<std::string>& lines, bool unique) const;
    // Shows the first of the lines (a one-line edit holds no line breaks).
    void SetLines(const std::vector<std::string>& lines);
    // The same with arrays of strings.
    void GetLines(MArray& lines, bool unique) const;
    void SetLines(const MArray& lines);
    // Moves the caret to the end once the current event is handled.
    void PostCaretToEnd();
    void SetUpperCase(bool on) { m_upperCase = on; }

    // Whether a key event types a character (its text is a printable character; shortcuts with
    // Ctrl do not).
    static bool TypesCharacter(const QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_upperCase = false;
};

// Makes an edit read only, or takes that back, and shows it so: a read-only edit has the
// window's face behind its text, not the white of a field that takes typing, and keeps that
// look through a change of the colours around it (the program's, its parent's, its parent).
// Taken back, the edit has the Base colour of its surroundings again.
void SetEditReadOnly(QLineEdit* edit, bool readOnly);
void SetEditReadOnly(QPlainTextEdit* edit, bool readOnly);

class MEditInt : public MEdit {
    Q_OBJECT
public:
    explicit MEditInt(QWidget* parent = nullptr);
    // The item's text may carry the range: "min:max|text".
    MEditInt(const MDialogItemTemplate& item, QWidget* parent);

    // Sets the range and limits the text to the longer of the two numbers.
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    void SetSignAllowed(bool on) { m_signAllowed = on; }
    // The characters of the locale's separators that the edit takes besides digits and '.'.
    void SetSeparators(const QString& decimalSeparator, const QString& thousandsSeparator);
    // Applies a creation text "min:max|text" as the control does when it is made.
    void ApplyCreationText(const std::string& text);
    // Whether the whole text may stand (characters and range).
    bool IsTextAcceptable(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Reads the separators now and again after every change of the settings.
    void FollowSeparators();
    bool m_signAllowed = false;
    int m_minimum;
    int m_maximum;
    std::u32string m_decimal = U".";
    std::u32string m_thousands = U",";
};

class MEditMLE : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MEditMLE(QWidget* parent = nullptr);
    MEditMLE(const MDialogItemTemplate& item, QWidget* parent);

    void GetLines(std::vector<std::string>& lines, bool unique) const;
    void SetLines(const std::vector<std::string>& lines);
    void GetLines(MArray& lines, bool unique) const;
    void SetLines(const MArray& lines);
    // Lines typed to at most `characters` characters (code points): a key past it beeps and is
    // refused, and a mark it would have put on the last letter takes that letter out. 0
    // removes the limit.
    void SetMaxLineLength(int characters) { m_maxLineLength = characters < 0 ? 0 : characters; }
    int MaxLineLength() const { return m_maxLineLength; }
    QString text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Whether Enter starts a new line here (the template's ES_WANTRETURN) or is the dialog's.
    bool WantsReturn() const;
    // Characters of the lines that hold the selection, less the selected ones.
    int UnselectedLineLength() const;
    // The vertical scroll bar as its policy asks, but off while the edit is too narrow to show
    // a letter beside it.
    void FitVerticalBar();
    int m_maxLineLength = 0;
    // The vertical bar's policy as set, and the one this edit last gave it.
    Qt::ScrollBarPolicy m_verticalBar = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy m_verticalBarGiven = Qt::ScrollBarAsNeeded;
};

class MEditMLEGlobal : public MEditMLE {
    Q_OBJECT
public:
    explicit MEditMLEGlobal(QWidget* parent = nullptr) : MEditMLE(parent) {}
    MEditMLEGlobal(const MDialogItemTemplate& item, QWidget* parent) : MEditMLE(item, parent) {}

    // Puts a new edit of this class in place of the dialog's control `id` (same id, place,
    // size, style and tab order), with `font` when given. False, with the old control kept as
    // it was, when the id is 0, the dialog is missing, it has no such control or the new edit
    // cannot be made.
    static bool ReplaceDialogControl(int id, QWidget* dialog, const QFont* font = nullptr);
};

// Limits a one-line edit to `characters` characters (code points, as the program's lengths
// count them; 0: no limit of its own). A change that would go past the limit loses what goes
// past it from just before the caret (the keys typed or pasted last), a whole letter as a
// reader sees it at a time (a letter with its marks, a flag, joined emoji): a mark typed on a
// letter in the last place takes that letter out too rather than leave it bare. A text set
// longer loses its end, in whole letters. A character beyond the 16-bit range is one character,
// never cut in two as the edit's own length in UTF-16 units would cut it. An edit with a
// validator of its own keeps that validator and takes the limit as its maximum length.
void SetCharacterLimit(QLineEdit* edit, int characters);
int GetCharacterLimit(const QLineEdit* edit);
// The number of characters (code points) of a text, and the longest start of it that holds at
// most `characters` of them in whole letters.
int CharacterCount(const QString& text);
QString LeftCharacters(const QString& text, int characters);

// Style bits a control was made with (kept on the widget by the dialog builder).
void SetControlStyle(QWidget* control, std::uint32_t style);
std::uint32_t GetControlStyle(const QWidget* control);
