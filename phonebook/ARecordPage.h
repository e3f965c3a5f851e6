#pragma once
// ARecordPage: the controls of the Record window's shown page as plain data. The page is built
// from its layout (the template's controls, by id, in layout order); the Record window's logic
// reads and writes only this model, and the window mirrors it into widgets and reports the
// user's typing back into it. So everything the pages do runs, and is tested, without a window.
#include <vector>

#include "foundation/MString.h"

enum class ARecordControlKind { Edit, MultiLine, Combo, DropList, Button, Static, Other };

struct ARecordControl {
    int id = 0;
    ARecordControlKind kind = ARecordControlKind::Other;
    MString text;         // window text (a combo box's edit text)
    MString description;  // the grey hint an empty edit shows
    bool enabled = true;
    bool readOnly = false;
    bool modified = false;  // the notes controls' own modified flag
    int limit = 0;          // characters; 0 = none
    int lineLimit = 0;      // characters a line (the categories); 0 = none
    std::vector<MString> items;  // combo list
    int selection = -1;          // combo selection
    // Caret and selection (characters); the time stamp and the notes pages place them.
    int selStart = 0;
    int selEnd = 0;

    bool IsEdit() const {
        return kind == ARecordControlKind::Edit || kind == ARecordControlKind::MultiLine;
    }
    bool IsCombo() const {
        return kind == ARecordControlKind::Combo || kind == ARecordControlKind::DropList;
    }
    MString SelectedItem() const {
        return selection >= 0 && selection < static_cast<int>(items.size()) ? items[selection] : MString();
    }
};

class ARecordPage {
public:
    // Builds the model of a page layout; false (and an empty page) when there is no such layout.
    bool Build(int templateId);
    void Clear();
    int GetTemplateId() const { return m_templateId; }
    // Size of the layout in dialog units.
    int GetWidth() const { return m_cx; }
    int GetHeight() const { return m_cy; }

    bool Has(int id) const { return Find(id) != nullptr; }
    ARecordControl* Find(int id);
    const ARecordControl* Find(int id) const;
    // Drops a control (a field the user may not see).
    void Remove(int id);
    std::vector<ARecordControl>& Controls() { return m_controls; }
    const std::vector<ARecordControl>& Controls() const { return m_controls; }

    // Text of a control, empty when the page lacks it.
    MString GetText(int id) const;
    // Sets the text (cut to the control's limit); nothing when the page lacks the control.
    void SetText(int id, const char* text);

private:
    int m_templateId = 0;
    int m_cx = 0;
    int m_cy = 0;
    std::vector<ARecordControl> m_controls;
};

// Cuts a text to `limit` characters (code points); 0 keeps it whole.
MString CutToCharacters(const char* text, int limit);
