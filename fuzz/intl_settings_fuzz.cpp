// WIN.INI as another program may leave it: the change notice reads its [Intl] values, the
// calendar library builds its formats from them, and every text written with them stays within
// the room asked for. The date pictures are also converted straight from the input.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/CalTime.h"
#include "foundation/MWinIniIntl.h"
#include "fuzz/FuzzTempFile.h"
#include "platform/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::PrivateFile("intl", "WIN.INI");
    if (path.empty()) return 0;
    // The settings directory is the private one, so that theWinIni is the input.
    static const bool home = ::setenv("ORLOTVN_HOME", path.substr(0, path.rfind('/')).c_str(), 1) == 0;
    if (!home || !fuzzsupport::WriteInput(path, data, size)) return 0;

    (void)WinIniIntlChanged();
    const CalTimeIntl& intl = GetCalTimeIntl();
    if (intl.shortDate.size() > 15 || intl.longDate.size() > 31) __builtin_trap();
    if (intl.time.size() > 32 || intl.timeSeconds.size() > 64) __builtin_trap();

    const CalTime times[] = {CalTime(0, 0, 0, 1, 1, 2000, 0, 0), CalTime(59, 59, 23, 31, 12, 1999, 5, 1),
                             CalTime(9, 5, 12, 29, 2, 1996, -1, 0)};
    const char* formats[] = {"%D", "%lD", "%T", "%lT", "%T %p", "%D %T %p\r\n", "%lT%lp", "%lD %lT %lp"};
    for (const CalTime& t : times) {
        for (const char* format : formats) {
            for (int room : {1, 6, 40, 255}) {
                char buffer[256];
                const int n = t.Format(buffer, room, format);
                if (n < 0 || n >= room || buffer[n] != 0) __builtin_trap();
            }
        }
    }

    const std::string_view picture(reinterpret_cast<const char*>(data), size < 4096 ? size : 4096);
    for (int room : {0, 15, 31}) {
        const std::string directives = ConvertDatePicture(picture, room);
        if (static_cast<int>(directives.size()) > room) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
