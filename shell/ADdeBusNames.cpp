/*
 * Translates DDE service and topic names to bus names and object paths and back, and writes and
 * reads the shell's bracketed command text. Encode and Decode are the two halves of the name
 * mapping, and the public functions add or strip the fixed prefix or root around them. Nothing is
 * kept between calls. The parsing functions return false on malformed text and may by then have
 * filled part of their output, so callers should use it only after true.
 */
#include "shell/ADdeBusNames.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One bus name or path element for a name.
std::string Encode(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    // A lone "_" stands for the empty name, since a path element may not be empty; Decode knows it
    // as a special case.
    if (name.empty()) return "_";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // A digit in first place is escaped, because an element of a bus name may not begin with
        // one: "3COM" becomes "_33COM".
        if (IsLetter(c) || (IsDigit(c) && i > 0)) {
            out += Upper(c);
        } else {
            // Made unsigned first: a byte above 127 could be negative as a char, and the shift
            // would then index outside kHex.
            const auto b = static_cast<unsigned char>(c);
            out += '_';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Letters are taken as they stand, so a name that went through Encode comes back in upper case:
// "dial" returns as "DIAL".
bool Decode(std::string_view element, std::string& name) {
    name.clear();
    if (element == std::string_view("_")) return true;
    for (size_t i = 0; i < element.size(); ++i) {
        const char c = element[i];
        if (c != '_') {
            if (!IsLetter(c) && !IsDigit(c)) return false;
            name += c;
            continue;
        }
        // An underscore needs two more characters. In "_20MY" the digits 2 and 0 give 32, a blank,
        // and the loop goes on at "M".
        if (i + 2 >= element.size()) return false;
        const int hi = HexValue(element[i + 1]);
        const int lo = HexValue(element[i + 2]);
        if (hi < 0 || lo < 0) return false;
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return !name.empty();
}

}  // namespace

std::string DdeBusName(std::string_view service) { return kDdeBusPrefix + Encode(service); }

std::string DdeObjectPath(std::string_view topic) {
    return std::string(kDdeObjectRoot) + "/" + Encode(topic);
}

bool DdeTopicFromPath(std::string_view path, std::string& topic) {
    const std::string_view root(kDdeObjectRoot);
    // The length test comes first and keeps path[root.size()] within the text. It also refuses the
    // root alone and the root with just a slash.
    if (path.size() <= root.size() + 1 || path.substr(0, root.size()) != root ||
        path[root.size()] != '/') {
        return false;
    }
    const std::string_view element = path.substr(root.size() + 1);
    // A topic is exactly one element below the root; deeper paths are refused.
    if (element.find('/') != std::string_view::npos) return false;
    return Decode(element, topic);
}

std::string DdeShellOpenCommand(std::string_view path) {
    std::string out = "[open(\"";
    for (char c : path) {
        // Doubling matches what ParseDdeShellCommands undoes: the path a"b is written as
        // [open("a""b")].
        if (c == '"') out += '"';
        out += c;
    }
    out += "\")]";
    return out;
}

// Blanks may stand around commands and arguments, but not between the bracket, the name and its
// parenthesis, nor between ")" and "]". Empty or blank text is false.
bool ParseDdeShellCommands(std::string_view text, std::vector<ADdeShellCommand>& commands) {
    commands.clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    if (i >= text.size()) return false;
    while (i < text.size()) {
        if (text[i] != '[') return false;
        ++i;
        ADdeShellCommand command;
        while (i < text.size() && (IsLetter(text[i]) || IsDigit(text[i]))) command.name += text[i++];
        if (command.name.empty() || i >= text.size() || text[i] != '(') return false;
        ++i;
        skipBlanks();
        // Empty parentheses skip this loop and give a command without arguments.
        while (i < text.size() && text[i] != ')') {
            if (text[i] != '"') return false;
            ++i;
            std::string arg;
            for (;;) {
                if (i >= text.size()) return false;
                if (text[i] == '"') {
                    // Two quotes in a row are one quote of the argument; a single one ends it.
                    // Commas and brackets inside the quotes are plain text.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        arg += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                arg += text[i++];
            }
            command.args.push_back(std::move(arg));
            skipBlanks();
            if (i < text.size() && text[i] == ',') {
                ++i;
                skipBlanks();
            } else if (i < text.size() && text[i] != ')') {
                return false;
            }
        }
        // The argument loop also ends when the text runs out, so the closing parenthesis has to be
        // checked for here.
        if (i >= text.size()) return false;
        ++i;  // ')'
        if (i >= text.size() || text[i] != ']') return false;
        ++i;
        commands.push_back(std::move(command));
        skipBlanks();
    }
    return true;
}
