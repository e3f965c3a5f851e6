// The error entries: the last failure of this thread, its message and its contexts.
#include <algorithm>
#include <cstring>

#include "engine/EngineEntry.h"
#include "platform/TextCase.h"

using namespace eng;

namespace {
constexpr std::string_view kCutMark = "\xE2\x80\xA6";  // "…"

// `text` into the kDbiMaxMsg bytes of a fixed text with its terminator; one that does not fit is
// cut at a whole letter and marked, so that a cut path is never read as a folder that is not
// there.
void CopyOut(char* dest, std::string_view text) {
    if (text.size() < size_t(kDbiMaxMsg)) {
        std::memcpy(dest, text.data(), text.size());
        dest[text.size()] = 0;
        return;
    }
    const size_t n = Utf8FitBytes(text, kDbiMaxMsg - 1 - kCutMark.size());
    std::memcpy(dest, text.data(), n);
    std::memcpy(dest + n, kCutMark.data(), kCutMark.size());
    dest[n + kCutMark.size()] = 0;
}
}  // namespace

DbiResult DbiGetErrorInfo(bool, DbiErrorInfo* info) {
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    if (!info) return kDbiInvalidParam;
    *info = DbiErrorInfo{};
    // The last failure: its code and the storage layer's own words, when it gave any.
    info->errorCode = LastErrorCode();
    CopyOut(info->codeText, LastErrorDetail());
    return kDbiOk;
}

DbiResult DbiGetErrorString(DbiResult code, char* message) {
    if (!message) return kDbiInvalidParam;
    CopyOut(message, ErrorMessage(code));
    return kDbiOk;
}

DbiResult DbiGetErrorContext(int16_t context, char* text) {
    if (!text) return kDbiInvalidParam;
    CopyOut(text, LastErrorContext(context));
    return kDbiOk;
}

DbiResult DbiGetErrorText(int16_t which, char* text, uint32_t size, uint32_t* length) {
    if (!length || (text && size == 0)) return kDbiInvalidParam;
    const std::string whole = which == 0 ? LastErrorDetail() : LastErrorContext(which);
    *length = static_cast<uint32_t>(std::min<size_t>(whole.size(), UINT32_MAX));
    if (!text) return kDbiOk;
    const size_t n = Utf8FitBytes(whole, size - 1);
    std::memcpy(text, whole.data(), n);
    text[n] = 0;
    return kDbiOk;
}
