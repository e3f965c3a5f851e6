#include "shell/ACommandLine.h"

#include "platform/TextCase.h"

namespace {

bool EqualsNoCase(const std::string& a, const char* b) { return Utf8ToUpper(a) == Utf8ToUpper(b); }

}  // namespace

ACommandLine ParseCommandLine(const std::vector<std::string>& words) {
    ACommandLine line;
    line.wordCount = static_cast<int>(words.size());
    if (words.empty()) return line;
    if (words.size() == 1 && EqualsNoCase(words[0], "-e")) {
        line.kind = ACommandLine::Kind::NoDatabase;
        return line;
    }
    line.kind = ACommandLine::Kind::Path;
    for (size_t i = 0; i < words.size(); ++i) {
        if (EqualsNoCase(words[i], "-T")) {
            // The topic is a name on the bus, not a path: it is upper-cased so that clients
            // reach it whatever case they use. A "-T" at the end names no topic.
            if (i + 1 < words.size()) line.ddeTopic = Utf8ToUpper(words[++i]);
            continue;
        }
        if (!line.path.empty()) line.path += ' ';
        line.path += words[i];
    }
    return line;
}
