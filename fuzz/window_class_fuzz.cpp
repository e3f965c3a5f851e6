// A window's WM_CLASS as another program sets it: any bytes, of any length. The parse keeps
// within the bytes it is given and its bound, the names hold no zero byte, and the key for the
// class is one of the four.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/APasteKey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    AWindowClass windowClass;
    const bool named = ParseWindowClass(bytes, windowClass);
    if (windowClass.instance.size() + windowClass.name.size() > kMaxWindowClassBytes) std::abort();
    if (windowClass.instance.find('\0') != std::string_view::npos ||
        windowClass.name.find('\0') != std::string_view::npos)
        std::abort();
    if (named == (windowClass.instance.empty() && windowClass.name.empty())) std::abort();
    switch (PasteKeyFor(windowClass)) {
    case APasteKey::kControlV:
    case APasteKey::kShiftInsert:
    case APasteKey::kControlShiftV:
    case APasteKey::kNone: break;
    default: std::abort();
    }
    return 0;
}
