#pragma once
// The library's message box for long messages: a scrolling, read-only text beside a stock
// icon, OK, and a Help button that always works (the given topic, or the dialog's own).
#include <QIcon>
#include <QString>
#include <cstdint>

#include "foundation/ui/MDialog.h"
#include "platform/Services.h"

class MMessageDialog : public MDialog {
    Q_OBJECT
public:
    // icon: a stock icon id (IDI_...); 0 is IDI_EXCLAMATION. A null caption or text keeps the
    // layout's (empty) one.
    MMessageDialog(QWidget* parent, const char* caption, const char* text, std::uint32_t helpContext, int icon);
    static int Show(QWidget* parent, const char* caption, const char* text, std::uint32_t helpContext, int icon);

    bool OnInitDialog() override;
    void OnOK() override { EndDialog(IDOK); }
    int IconId() const { return m_icon; }
    // The picture painted for a stock icon id.
    static QIcon StockIcon(int iconId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QString m_text;
    bool m_hasCaption;
    bool m_hasText;
    std::uint32_t m_helpContext;
    int m_icon;
};
