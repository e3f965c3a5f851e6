#pragma once
// The twin dialogs of named label texts in ORLOTVN.INI: Label Layout (texts with field tags
// that address labels merge with each record, "LabelLayouts") and Label Text (fixed texts that
// text labels print as they stand, "CreateLayouts"). Each entry keeps its lines, a font and a
// justification. Lines are kept whole, however long.
#include <QFont>
#include <optional>

#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"

class ADatabaseDoc;

class ALabelLayoutDialog : public MDialog {
    Q_OBJECT
public:
    enum class Kind { kLayout, kText };
    // The document supplies the telephone and field types of the Database Fields list (layouts
    // only; none lists the fixed tags alone).
    ALabelLayoutDialog(QWidget* parent, Kind kind, ADatabaseDoc* document);

    bool OnInitDialog() override;
    void OnOK() override;

    // The control ids, list section and texts of one of the two dialogs.
    struct Ids {
        int templateId, name, text, font, fontText, left, center, right, erase, ok, fields, add;
        const char* listSection;
        const char* rememberKey;
        int eraseQuestion;
        uint32_t help;
    };

private:
    const Ids& I() const;
    MString Section() const;
    QString Name() const;
    void LoadEntry(const QString& name);
    void ShowFont();
    void UpdateButtons();
    void OnErase();
    void OnFont();
    void OnAdd();
    Kind m_kind;
    ADatabaseDoc* m_document;
};
