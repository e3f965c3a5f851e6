// Resource compiler: reads the project's resource scripts (*.rc in resources/) and writes
//   resource_ids.h   named numeric ids (inline constexpr int NAME = value;)
//   resource_data.cpp  the string table, sorted by id, for FindResourceString
//
// Script lines (one statement a line, '#' starts a comment outside quotes):
//   STRING NAME id "text"      a string-table entry; escapes \n \t \" \\ and \xNN
//   ID NAME value              any other named id (control, command, dialog, help context)
// A name or a string id given twice is an error, so two scripts cannot silently clash.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Failure {
    std::string text;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
    throw Failure{file + ":" + std::to_string(line) + ": " + what};
}

struct Cursor {
    const std::string& s;
    size_t i = 0;
    void SkipBlanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    }
    bool AtEnd() {
        SkipBlanks();
        return i >= s.size() || s[i] == '#';
    }
    std::string Word() {
        SkipBlanks();
        size_t b = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '"') ++i;
        return s.substr(b, i - b);
    }
};

long ParseNumber(const std::string& w, const std::string& file, int line) {
    if (w.empty()) Fail(file, line, "number expected");
    size_t used = 0;
    long v = 0;
    try {
        v = std::stol(w, &used, 0);
    } catch (...) {
        Fail(file, line, "bad number '" + w + "'");
    }
    if (used != w.size()) Fail(file, line, "bad number '" + w + "'");
    return v;
}

std::string ParseQuoted(Cursor& c, const std::string& file, int line) {
    c.SkipBlanks();
    if (c.i >= c.s.size() || c.s[c.i] != '"') Fail(file, line, "quoted text expected");
    ++c.i;
    std::string out;
    while (true) {
        if (c.i >= c.s.size()) Fail(file, line, "unterminated text");
        char ch = c.s[c.i++];
        if (ch == '"') break;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        if (c.i >= c.s.size()) Fail(file, line, "unterminated escape");
        char e = c.s[c.i++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            if (c.i + 2 > c.s.size()) Fail(file, line, "bad \\x escape");
            out += static_cast<char>(std::stoi(c.s.substr(c.i, 2), nullptr, 16));
            c.i += 2;
            break;
        }
        default: Fail(file, line, std::string("unknown escape \\") + e);
        }
    }
    return out;
}

std::string CLiteral(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (ch < 0x20 || ch == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: rcgen OUT_HEADER OUT_SOURCE SCRIPT...\n";
        return 2;
    }
    std::map<std::string, long> names;  // name -> value
    std::vector<std::string> nameOrder;
    std::map<long, std::string> strings;  // id -> text
    try {
        std::vector<std::string> scripts(argv + 3, argv + argc);
        std::sort(scripts.begin(), scripts.end());
        for (const auto& path : scripts) {
            std::ifstream in(path, std::ios::binary);
            if (!in) Fail(path, 0, "cannot open");
            std::string text;
            int lineNo = 0;
            while (std::getline(in, text)) {
                ++lineNo;
                Cursor c{text};
                if (c.AtEnd()) continue;
                std::string kind = c.Word();
                std::string name = c.Word();
                if (name.empty()) Fail(path, lineNo, "name expected");
                long value = ParseNumber(c.Word(), path, lineNo);
                if (names.count(name)) Fail(path, lineNo, "name " + name + " given twice");
                names[name] = value;
                nameOrder.push_back(name);
                if (kind == "STRING") {
                    std::string s = ParseQuoted(c, path, lineNo);
                    if (strings.count(value))
                        Fail(path, lineNo, "string id " + std::to_string(value) + " given twice");
                    strings[value] = s;
                } else if (kind != "ID") {
                    Fail(path, lineNo, "unknown statement " + kind);
                }
                if (!c.AtEnd()) Fail(path, lineNo, "unexpected text after statement");
            }
        }
    } catch (const Failure& f) {
        std::cerr << f.text << "\n";
        return 1;
    }

    std::ostringstream h;
    h << "// Generated from resources/*.rc; do not edit.\n#pragma once\n\n";
    for (const auto& n : nameOrder) h << "inline constexpr int " << n << " = " << names[n] << ";\n";
    std::ostringstream s;
    s << "// Generated from resources/*.rc; do not edit.\n#include \"resources/ResourceData.h\"\n\n"
         "namespace orlotvn_resources {\nconst StringEntry kStrings[] = {\n";
    for (const auto& [id, text] : strings) s << "    {" << id << ", " << CLiteral(text) << "},\n";
    if (strings.empty()) s << "    {-1, \"\"},\n";
    s << "};\nconst unsigned kStringCount = " << strings.size() << ";\n}  // namespace orlotvn_resources\n";

    // Write only when changed, so that an unchanged table rebuilds nothing.
    auto writeIfChanged = [](const std::string& path, const std::string& content) {
        std::ifstream old(path, std::ios::binary);
        std::stringstream was;
        was << old.rdbuf();
        if (old && was.str() == content) return true;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return static_cast<bool>(out);
    };
    if (!writeIfChanged(argv[1], h.str()) || !writeIfChanged(argv[2], s.str())) {
        std::cerr << "rcgen: cannot write output\n";
        return 1;
    }
    return 0;
}
