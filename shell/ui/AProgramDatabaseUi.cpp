#include "shell/ui/AProgramDatabaseUi.h"

#include <QApplication>
#include <QCursor>

#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ui/AAdminDialogs.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/APasswordDialog.h"

AProgramDatabaseUi::AProgramDatabaseUi() { m_previous = SetDatabaseUi(this); }

AProgramDatabaseUi::~AProgramDatabaseUi() {
    while (m_waitDepth > 0) WaitCursor(-1);
    if (&TheDatabaseUi() == this) SetDatabaseUi(m_previous);
}

void AProgramDatabaseUi::SetMainFrame(AMainFrame* frame) { m_frame = frame; }

bool AProgramDatabaseUi::AskPassword(std::string& password) {
    APasswordDialog dialog(m_frame.data());
    if (dialog.DoModal() != IDOK) return false;
    password = dialog.Password();
    return true;
}

bool AProgramDatabaseUi::ChooseIndexes(int32_t& flags, bool offerFix, bool& fix) {
    ASelectIndexesDialog dialog(m_frame.data());
    dialog.m_indexSet = static_cast<uint16_t>(flags & 0xFFFF);
    dialog.m_showFixOption = offerFix;
    if (dialog.DoModal() != IDOK) return false;
    flags = dialog.m_indexSet;
    fix = offerFix && dialog.m_fixOrphans;
    return true;
}

void AProgramDatabaseUi::SetStatusText(const std::string& text) {
    if (m_frame) m_frame->SetStatusText(QString::fromStdString(text));
}

void AProgramDatabaseUi::SetStatusPathText(const std::string& path, const std::string& words) {
    if (m_frame) m_frame->SetStatusPathText(QString::fromStdString(path), QString::fromStdString(words));
}

void AProgramDatabaseUi::RunIntegrityTest(ADBFileSet& files) {
    AIntegrityTestDialog dialog(&files, true);
    dialog.DoModal();
}

void AProgramDatabaseUi::RepaintMainWindow() {
    if (m_frame) PaintNow(m_frame);
}

void AProgramDatabaseUi::WaitCursor(int change) {
    if (change > 0) {
        ++m_waitDepth;
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else if (change < 0 && m_waitDepth > 0) {
        --m_waitDepth;
        QApplication::restoreOverrideCursor();
    }
}
