#pragma once
// The From Address Layout and To Address Layout dialogs: a named layout's text, block position
// and size, units, justification and font in ORLOTVN.ENV; the To dialog adds the database fields
// its text may name. OK saves the layout and makes it the one the envelope run prints; Erase
// removes it.
#include <string>

#include "foundation/ui/MDialog.h"
#include "printing/AEnvelopeLayout.h"

class ADatabaseDoc;

class AEnvelopeLayoutDialog : public MDialog {
    Q_OBJECT
public:
    AEnvelopeLayoutDialog(QWidget* parent, AEnvelopeSide side, ADatabaseDoc* document);

    bool OnInitDialog() override;
    void OnOK() override;

    // The control ids of one side's dialog.
    struct Ids;

private:
    const Ids& I() const;
    QString Name() const;
    void LoadLayout(const QString& name);
    void UpdateButtons();
    void OnErase();
    void OnFont();
    void OnAdd();
    void ShowFont();
    AEnvelopeLayoutInput ReadInput() const;

    AEnvelopeSide m_side;
    ADatabaseDoc* m_document;
    std::string m_fontValue;  // the layout's stored font value; written by OK
    QString m_fontText;
};
