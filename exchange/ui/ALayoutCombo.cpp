#include "exchange/ui/ALayoutCombo.h"

#include <QString>

#include "exchange/AImportSetup.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/ui/MComboBox.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

bool EraseLayoutInCombo(MComboBox* combo, const std::string& name) {
    if (!combo || name.empty()) return false;
    if (ShowPrompt(MString(IDS_REMOVE_ITEM_ASK).View(), MB_OKCANCEL | MB_ICONQUESTION, name) != IDOK) return false;
    const QString text = QString::fromStdString(name);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            combo->removeItem(i);
            break;
        }
    }
    EraseImportLayout(name);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    combo->SaveItems(&theIniFile, MString(IDS_KEY_IMPORT_LAYOUTS).ToStdString().c_str());
    return true;
}
