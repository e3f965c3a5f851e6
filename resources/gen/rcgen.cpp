// Resource compiler: reads the project's resource scripts (*.rc in resources/) and writes
//   resource_ids.h   named numeric ids (inline constexpr int NAME = value;)
//   resource_data.cpp  the string table, sorted by id, for FindResourceString
//
// Script lines (one statement a line, '#' starts a comment outside quotes):
//   STRING NAME id "text"      a string-table entry; escapes \n \t \" \\ and \xNN
//   ID NAME value              any other named id (control, command, dialog, help context)
//   DIALOG NAME id x y cx cy   a dialog layout (dialog units), its lines up to END:
//     STYLE expr               window style of the dialog (default WS_POPUP|WS_CAPTION|WS_SYSMENU)
//     CAPTION "text"           MENU "name"    CLASS "name"    FONT points "face"
//     CONTROL id "class" "text" x y cx cy [expr]
//                              one control; id is a number, a standard id (IDOK), a name of an
//                              ID statement in any script, or NAME=value which also defines NAME.
//                              WS_CHILD|WS_VISIBLE are implied; "NOT WS_VISIBLE" removes one.
//   A style expr joins numbers and style names (resources/WindowStyles.h) with '|'.
// A name, a string id or a dialog id given twice is an error, so two scripts cannot silently
// clash.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/WindowStyles.h"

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


struct ItemDef {
    std::string idRef;  // number or name, resolved once every script is read
    std::string file;
    int line = 0;
    std::string className, text;
    unsigned long style = 0;
    long x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogDef {
    std::string name;
    long id = 0;
    unsigned long style = 0x80000000u | 0x00C00000u | 0x00080000u;
    long x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, className, caption, face;
    long pointSize = 0;
    std::vector<ItemDef> items;
};

const std::map<std::string, unsigned long>& StyleNames() {
    static const std::map<std::string, unsigned long> names = [] {
        std::map<std::string, unsigned long> m;
#define RC_STYLE(n, v) m[#n] = v;
        ORLOTVN_WINDOW_STYLES(RC_STYLE)
#undef RC_STYLE
        return m;
    }();
    return names;
}

const std::map<std::string, long>& StandardIds() {
    static const std::map<std::string, long> ids = [] {
        std::map<std::string, long> m;
#define RC_ID(n, v) m[#n] = v;
        ORLOTVN_ANSWER_IDS(RC_ID)
        ORLOTVN_STANDARD_IDS(RC_ID)
#undef RC_ID
        return m;
    }();
    return ids;
}

std::string Trim(const std::string& t) {
    size_t b = t.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = t.find_last_not_of(" \t\r");
    return t.substr(b, e - b + 1);
}

// Reads "A | B | NOT C | 0x20" from the cursor to the end of the line (or a '#').
void ParseStyle(Cursor& c, unsigned long& style, const std::string& file, int line) {
    std::string rest = c.s.substr(c.i);
    size_t hash = rest.find('#');
    if (hash != std::string::npos) rest.resize(hash);
    c.i = c.s.size();
    std::stringstream terms(rest);
    std::string term;
    bool any = false;
    while (std::getline(terms, term, '|')) {
        term = Trim(term);
        if (term.empty()) Fail(file, line, "empty term in style");
        bool remove = false;
        if (term.rfind("NOT ", 0) == 0) {
            remove = true;
            term = Trim(term.substr(4));
        }
        unsigned long bits = 0;
        auto it = StyleNames().find(term);
        if (it != StyleNames().end())
            bits = it->second;
        else if (std::isdigit(static_cast<unsigned char>(term[0])))
            bits = static_cast<unsigned long>(ParseNumber(term, file, line));
        else
            Fail(file, line, "unknown style " + term);
        if (remove)
            style &= ~bits;
        else
            style |= bits;
        any = true;
    }
    if (!any) Fail(file, line, "style expected");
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
    std::map<long, DialogDef> dialogs;    // id -> layout
    auto defineName = [&](const std::string& name, long value, const std::string& file, int line) {
        if (names.count(name) || StandardIds().count(name) || StyleNames().count(name))
            Fail(file, line, "name " + name + " given twice");
        names[name] = value;
        nameOrder.push_back(name);
    };
    try {
        std::vector<std::string> scripts(argv + 3, argv + argc);
        std::sort(scripts.begin(), scripts.end());
        for (const auto& path : scripts) {
            std::ifstream in(path, std::ios::binary);
            if (!in) Fail(path, 0, "cannot open");
            std::string text;
            int lineNo = 0;
            DialogDef* open = nullptr;  // the DIALOG block being read
            while (std::getline(in, text)) {
                ++lineNo;
                Cursor c{text};
                if (c.AtEnd()) continue;
                std::string kind = c.Word();
                if (open) {
                    if (kind == "END") {
                        open = nullptr;
                    } else if (kind == "STYLE") {
                        open->style = 0;
                        ParseStyle(c, open->style, path, lineNo);
                    } else if (kind == "CAPTION") {
                        open->caption = ParseQuoted(c, path, lineNo);
                    } else if (kind == "MENU") {
                        open->menu = ParseQuoted(c, path, lineNo);
                    } else if (kind == "CLASS") {
                        open->className = ParseQuoted(c, path, lineNo);
                    } else if (kind == "FONT") {
                        open->pointSize = ParseNumber(c.Word(), path, lineNo);
                        open->face = ParseQuoted(c, path, lineNo);
                    } else if (kind == "CONTROL") {
                        ItemDef item;
                        item.file = path;
                        item.line = lineNo;
                        std::string idWord = c.Word();
                        if (idWord.empty()) Fail(path, lineNo, "control id expected");
                        size_t eq = idWord.find('=');
                        if (eq != std::string::npos) {
                            std::string name = idWord.substr(0, eq);
                            defineName(name, ParseNumber(idWord.substr(eq + 1), path, lineNo), path, lineNo);
                            idWord = name;
                        }
                        item.idRef = idWord;
                        item.className = ParseQuoted(c, path, lineNo);
                        if (item.className.empty()) Fail(path, lineNo, "control class expected");
                        item.text = ParseQuoted(c, path, lineNo);
                        item.x = ParseNumber(c.Word(), path, lineNo);
                        item.y = ParseNumber(c.Word(), path, lineNo);
                        item.cx = ParseNumber(c.Word(), path, lineNo);
                        item.cy = ParseNumber(c.Word(), path, lineNo);
                        item.style = 0x40000000u | 0x10000000u;  // WS_CHILD | WS_VISIBLE
                        if (!c.AtEnd()) ParseStyle(c, item.style, path, lineNo);
                        open->items.push_back(item);
                    } else {
                        Fail(path, lineNo, "unknown statement " + kind + " in DIALOG");
                    }
                    if (!c.AtEnd()) Fail(path, lineNo, "unexpected text after statement");
                    continue;
                }
                std::string name = c.Word();
                if (name.empty()) Fail(path, lineNo, "name expected");
                long value = ParseNumber(c.Word(), path, lineNo);
                defineName(name, value, path, lineNo);
                if (kind == "STRING") {
                    std::string s = ParseQuoted(c, path, lineNo);
                    if (strings.count(value))
                        Fail(path, lineNo, "string id " + std::to_string(value) + " given twice");
                    strings[value] = s;
                } else if (kind == "DIALOG") {
                    if (dialogs.count(value))
                        Fail(path, lineNo, "dialog id " + std::to_string(value) + " given twice");
                    DialogDef& d = dialogs[value];
                    d.name = name;
                    d.id = value;
                    d.x = ParseNumber(c.Word(), path, lineNo);
                    d.y = ParseNumber(c.Word(), path, lineNo);
                    d.cx = ParseNumber(c.Word(), path, lineNo);
                    d.cy = ParseNumber(c.Word(), path, lineNo);
                    open = &d;
                } else if (kind != "ID") {
                    Fail(path, lineNo, "unknown statement " + kind);
                }
                if (!c.AtEnd()) Fail(path, lineNo, "unexpected text after statement");
            }
            if (open) Fail(path, lineNo, "DIALOG " + open->name + " has no END");
        }
    } catch (const Failure& f) {
        std::cerr << f.text << "\n";
        return 1;
    }

    // Control ids may name ids of any script, so they are resolved last.
    std::map<long, std::vector<long>> itemIds;
    try {
        for (auto& [id, d] : dialogs) {
            for (auto& item : d.items) {
                long v;
                auto sid = StandardIds().find(item.idRef);
                if (sid != StandardIds().end())
                    v = sid->second;
                else if (names.count(item.idRef))
                    v = names[item.idRef];
                else if (std::isdigit(static_cast<unsigned char>(item.idRef[0])) || item.idRef[0] == '-')
                    v = ParseNumber(item.idRef, item.file, item.line);
                else
                    Fail(item.file, item.line, "unknown control id " + item.idRef);
                itemIds[id].push_back(v);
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
    s << "};\nconst unsigned kStringCount = " << strings.size() << ";\n\n";
    for (const auto& [id, d] : dialogs) {
        if (d.items.empty()) continue;
        s << "static const DialogItemEntry kItems_" << d.name << "[] = {\n";
        for (size_t k = 0; k < d.items.size(); ++k) {
            const ItemDef& it = d.items[k];
            s << "    {" << itemIds[id][k] << ", " << CLiteral(it.className) << ", " << it.style << "ul, "
              << CLiteral(it.text) << ", " << it.x << ", " << it.y << ", " << it.cx << ", " << it.cy
              << "},\n";
        }
        s << "};\n";
    }
    s << "const DialogEntry kDialogs[] = {\n";
    for (const auto& [id, d] : dialogs) {
        s << "    {" << id << ", " << CLiteral(d.name) << ", " << d.style << "ul, " << d.x << ", " << d.y
          << ", " << d.cx << ", " << d.cy << ", " << CLiteral(d.menu) << ", " << CLiteral(d.className)
          << ", " << CLiteral(d.caption) << ", " << d.pointSize << ", " << CLiteral(d.face) << ", "
          << (d.items.empty() ? std::string("nullptr") : "kItems_" + d.name) << ", " << d.items.size()
          << "},\n";
    }
    if (dialogs.empty()) s << "    {-1, \"\", 0, 0, 0, 0, 0, \"\", \"\", \"\", 0, \"\", nullptr, 0},\n";
    s << "};\nconst unsigned kDialogCount = " << dialogs.size()
      << ";\n}  // namespace orlotvn_resources\n";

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
