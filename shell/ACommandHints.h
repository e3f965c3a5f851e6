#pragma once
// The one-line hint and the short name of each command, by string id (0 = none): the hint is
// shown in the information line for the menu item or button under the mouse, the short name
// labels a toolbar button's tool hint.
struct ACommandText {
    int hintId = 0;
    int shortNameId = 0;
};

ACommandText CommandTextIds(int commandId);
inline int CommandHintId(int commandId) { return CommandTextIds(commandId).hintId; }
inline int CommandShortNameId(int commandId) { return CommandTextIds(commandId).shortNameId; }
