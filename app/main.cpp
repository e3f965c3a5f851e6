// The orlotvn program.
#include <cstdio>
#include <cstring>

#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

void PrintVersion() { std::printf("%s %s\n", FindResourceString(IDS_PRODUCT_NAME), ORLOTVN_VERSION); }

void PrintHelp() {
    std::printf(
        "Usage: orlotvn [-e | PATH.db] [-T TOPIC]\n"
        "\n"
        "A contact manager and telephone book.\n"
        "\n"
        "  PATH.db      open this phone database\n"
        "  -e           start with no database open\n"
        "  -T TOPIC     serve TOPIC as an extra scripting topic\n"
        "  --version    print the version and exit\n"
        "  --help       print this help and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            PrintVersion();
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintHelp();
            return 0;
        }
    }
    PrintVersion();
    std::printf("The desktop window is not built yet; this build answers --version and --help.\n");
    return 0;
}
