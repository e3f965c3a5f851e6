#pragma once
// The layout box that the Import and Export dialogs share: both list the same saved layouts.
#include <string>

class MComboBox;

// Erase of the layout `name` chosen in `combo`: asks first; on OK drops it from the box, from the
// saved list of layout names and its own section, and leaves the box empty. False when there
// was nothing to erase or the person said Cancel.
bool EraseLayoutInCombo(MComboBox* combo, const std::string& name);
