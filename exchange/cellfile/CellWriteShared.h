#pragma once
// What the writers of line-based text formats share: the file they stream to, and cell texts
// made fit for a format whose records are lines.
#include <cstdio>
#include <string>

namespace cellfile {

// A file written from the start; every write is checked, and Close reports whether all of it
// reached the file.
class ATextOut {
public:
    ~ATextOut() {
        if (m_file) std::fclose(m_file);
    }
    bool Open(const std::string& path) {
        m_file = std::fopen(path.c_str(), "wb");
        return m_file != nullptr;
    }
    bool Write(const std::string& text) {
        m_ok = m_ok && m_file && std::fwrite(text.data(), 1, text.size(), m_file) == text.size();
        return m_ok;
    }
    bool Close() {
        if (!m_file) return false;
        bool ok = m_ok && std::fflush(m_file) == 0;
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
        return ok;
    }

private:
    std::FILE* m_file = nullptr;
    bool m_ok = true;
};

// A cell text on one line: each line break (CR LF, CR or LF) becomes a blank, since a line
// ends the record in these formats.
inline std::string OneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace cellfile
