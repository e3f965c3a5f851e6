/*
 * Gathers addresses as text and puts them on the system clipboard, for a whole list or for one
 * record. Both paths build the default layout first, then ask for a layout and stop if none is
 * chosen. A list runs through a job in steps that can be cancelled, while a single record is built
 * in one call. Both end in SetClipboardText, whose result decides whether a warning is shown. The
 * views reach this code through static hooks, which lead here once InstallAddressCopy has run.
 */
#include "exchange/ui/AAddressClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <chrono>
#include <string>
#include <string_view>

#include "exchange/AClipboardLayouts.h"
#include "exchange/ui/AClipboardLayoutsDialog.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ARecordView.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MWaitCursor.h"

namespace {

void Warn(const std::string& text) { ShowPrompt(text, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

bool SetClipboardText(std::string_view text) {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) return false;
    QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clipboard->setText(plain, QClipboard::Clipboard);
    // setText returns nothing, so success is judged by reading the clipboard back. The comparison
    // uses the text after its line ends were changed; comparing with the argument would fail for
    // any text holding CR LF.
    const QMimeData* now = clipboard->mimeData(QClipboard::Clipboard);
    return now && now->hasText() && now->text() == plain;
}

bool SetClipboardText(const MString& text) { return SetClipboardText(text.View()); }

// False means cancelled or not set, and only the second shows a warning. A partly gathered list
// still counts as true, after a message with both counts.
bool CopyAddressesToClipboard(ADatabaseListBox& list, const char* section, const char* defaultText) {
    AAddressTextJob job(list, section, defaultText);
    {
        MWaitCursor wait;
        // A copy that lasts more than a moment shows the progress window, where Escape stops
        // it; the clipboard then keeps what it held.
        const auto start = std::chrono::steady_clock::now();
        MProgressService& progress = TheProgressService();
        bool shown = false;
        do {
            if (!shown && job.GetDone() < job.GetTotal() &&
                std::chrono::steady_clock::now() - start >= theAddressProgressAfter) {
                progress.Start(FindResourceString(IDS_PRODUCT_NAME), FindResourceString(IDS_COPYING_ADDRESSES),
                               FindResourceString(IDS_COPY_ESC_STOPS), true);
                shown = true;
            }
            // In a do-while, continue jumps to the condition, so job.Step() still runs and the
            // work goes on without the window.
            if (!shown) continue;
            progress.SetPercent(job.GetPercent());
            if (progress.Cancelled()) {
                progress.Finish();
                return false;
            }
        } while (job.Step());
        if (shown) progress.Finish();
    }
    AAddressText& gathered = job.Result();
    const bool set = SetClipboardText(gathered.text);
    // The clipboard holds its own copy now.
    std::string().swap(gathered.text);
    if (!set) {
        Warn(FindResourceString(IDS_CLIPBOARD_FAILED));
        return false;
    }
    if (!gathered.IsComplete()) {
        char message[512];
        std::snprintf(message, sizeof message, FindResourceString(IDS_ADDRESSES_PART_COPIED),
                      static_cast<long>(gathered.merged), static_cast<long>(gathered.records));
        Warn(message);
    }
    return true;
}

void CopyListAddresses(ADatabaseView& view) {
    MString defaultText;
    BuildDefaultClipboardLayout(defaultText);
    MString section;
    if (!ChooseClipboardLayout(section)) return;
    CopyAddressesToClipboard(view.GetListBox(), section.GetText(), defaultText.GetText());
}

void CopyRecordAddress(ADatabase& database, MRecord& record) {
    MString defaultText;
    BuildDefaultClipboardLayout(defaultText);
    MString section;
    if (!ChooseClipboardLayout(section)) return;
    MString text;
    bool fits;
    {
        MWaitCursor wait;
        fits = BuildRecordAddressText(database, record, section.GetText(), defaultText.GetText(), text);
    }
    if (!fits) {
        Warn(FindResourceString(IDS_ADDRESS_TOO_LONG));
        return;
    }
    // An empty result leaves the clipboard as it was, without a message.
    if (text.IsEmpty()) return;
    if (!SetClipboardText(text)) Warn(FindResourceString(IDS_CLIPBOARD_FAILED));
}

void InstallAddressCopy() {
    ADatabaseView::theAddressCopy = [](ADatabaseView& view) { CopyListAddresses(view); };
    ARecordView::theAddressCopy = [](ADatabase& database, MRecord& record) { CopyRecordAddress(database, record); };
}
