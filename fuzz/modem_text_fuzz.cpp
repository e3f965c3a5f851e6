// Texts that reach the modem or come back from it: an answer line is matched against the result
// table, and a number or command typed by the user is cleaned before it is sent. Whatever the
// bytes, a cleaned text never holds a line break or a second command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "telephony/MOrloComm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int result = MatchModemResult(text);
    if (result < -1 || result > 50) std::abort();

    std::string number = SanitizeDialNumber(text);
    for (size_t i = 0; i < number.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(number[i]);
        if (c < 0x20 || c == 0x7f) std::abort();
        if (c == ';' && i + 1 != number.size()) std::abort();
    }
    std::string command = SanitizeModemCommand(text);
    for (char c : command) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
