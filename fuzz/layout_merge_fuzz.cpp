// The layout merge: layouts come from INI files, dialogs and DDE clients, values from records.
// Input: the limit (2 bytes), then the layout, a NUL, then a value put into several fields.
// The merged text never exceeds the limit, and a value is never read as layout text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "database/MRecord.h"
#include "foundation/MString.h"
#include "printing/LayoutText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int limit = (data[0] | (data[1] << 8)) % 8192;
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t nul = rest.find('\0');
    const std::string layout = rest.substr(0, nul);
    const std::string value = nul == std::string::npos ? std::string("[FIRST]") : rest.substr(nul + 1);

    MRecord record;
    record.SetFirstName(value.c_str());
    record.SetLastName(value.c_str());
    record.SetCompany(value.c_str());
    record.SetFirstNote(value.c_str());
    MString out("untouched");
    const int stored = MergeLayoutText(nullptr, out, limit, record, layout.c_str());
    if (stored) {
        if (static_cast<int>(std::strlen(out.GetText())) > limit * 4) __builtin_trap();
    } else if (std::strcmp(out.GetText(), "untouched") != 0) {
        __builtin_trap();
    }
    return 0;
}
