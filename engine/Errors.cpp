// The error entries: the last failure of this thread, its message and its contexts.
#include <algorithm>
#include <cstring>

#include "engine/EngineEntry.h"
#include "platform/TextCase.h"

using namespace eng;

namespace {
void CopyOut(char* dest, std::string_view text) {
    const size_t n = Utf8FitBytes(text, kDbiMaxMsg - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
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
