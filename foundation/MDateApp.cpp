/*
 * Splits the configured date command into words in one pass, with a toggle that keeps quoted
 * blanks, so that it can be started from an argument list.
 */
#include "foundation/MDateApp.h"

#include "platform/PrivateProfile.h"

std::vector<std::string> SplitCommandText(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" yields an empty argument.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<std::string> DateAppCommand() {
    return SplitCommandText(ReadProfileString("orlo.ini", "ORLO", "DateApp", kDefaultDateApp, 259));
}
