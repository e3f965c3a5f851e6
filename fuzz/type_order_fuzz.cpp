// The order of telephone and user-field type names as the settings file holds it (edited by
// hand, or written by another version): any text reads, no name read is empty, and what is
// read writes back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/ATypeOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = SplitTypeOrder(text);
    size_t total = 0;
    for (const std::string& name : names) {
        if (name.empty()) __builtin_trap();
        total += name.size();
    }
    if (total > size) __builtin_trap();
    if (SplitTypeOrder(JoinTypeOrder(names)) != names) __builtin_trap();
    return 0;
}
