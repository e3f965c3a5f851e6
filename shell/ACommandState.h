#pragma once
// Which commands of the main window are enabled or checked, as plain rules over the window's
// state and the user's rights. The window asks the active List or Record window first for the
// commands those windows own (see Delegate); these rules decide with no database open and for
// the frame's own commands.
#include <bitset>

struct AFrameState {
    std::bitset<128> features;  // feature rights of the current user
    bool readOnly = false;
    bool canAdminister = false;
    bool hasListPane = false;
    bool hasRecordPane = false;
    bool paneMaximized = false;  // the active pane fills the client area
    bool displayHorizontal = false;
    bool showAlphabet = true;
    bool showDil = true;
    bool hasListView = false;
    bool hasRecordView = false;
    // The edit control that has the focus, if any.
    bool hasFocusedEdit = false;
    bool editCanUndo = false;
    bool editHasSelection = false;
    bool editHasText = false;
    bool clipboardHasText = false;
};

enum class ACheck { None, Unchecked, Checked };

struct ACommandUpdate {
    enum class Delegate { None, ListView, RecordView };
    bool handled = false;  // a rule here decides; unhandled commands stay enabled
    bool enabled = true;
    ACheck check = ACheck::None;
    // The command belongs to that window's own rule; without that window it is disabled.
    Delegate delegate = Delegate::None;
};

ACommandUpdate FrameCommandUpdate(int commandId, const AFrameState& state);
