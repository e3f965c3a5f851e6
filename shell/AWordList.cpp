/*
 * Reads and writes word lists kept as INI sections. Both directions sort, but only writing goes
 * through NormaliseWordList, so a section edited by hand can come back with duplicates until it is
 * written again.
 */
#include "shell/AWordList.h"

#include <algorithm>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MStringArray.h"

std::vector<std::string> ReadWordList(MIniFile& ini, const char* section) {
    std::vector<std::string> words;
    MStringArrayHandle values(MProfileList(&ini, section, "").Get());
    if (values.Get()) {
        for (int i = 0; i < values->GetSize(); ++i)
            if (const MString* word = values->GetStringAt(i)) words.push_back(word->ToStdString());
    }
    std::sort(words.begin(), words.end());
    return words;
}

std::vector<std::string> NormaliseWordList(std::vector<std::string> words) {
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    std::sort(words.begin(), words.end());
    // The unique call drops only equal neighbours, so the sort must come first: b, a, b becomes a,
    // b, b and then a, b.
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

bool WriteWordList(MIniFile& ini, const char* section, const std::vector<std::string>& words) {
    MStringArray array;
    for (const std::string& word : NormaliseWordList(words)) {
        MString* item = new MString(word.c_str());
        array.Add(item);
        // The array keeps the item alive; this gives up the reference from new.
        item->Release();
    }
    return MProfileList(&ini, section, "").Set(&array);
}
