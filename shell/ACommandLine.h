#pragma once
// The program's command line. Each argument is one word as the shell passed it, so a path
// keeps its case and its blanks; "-T" counts only as a word of its own, followed by the extra
// scripting topic. Options of the toolkit are taken out before the words reach here.
#include <string>
#include <vector>

struct ACommandLine {
    enum class Kind {
        Empty,       // no words: the "Database" setting decides
        NoDatabase,  // exactly "-e" (either case): start with no database
        Path,        // a database to open (`path`; may be empty when only "-T" was given)
    };
    Kind kind = Kind::Empty;
    std::string path;      // words other than "-T TOPIC", joined with one blank
    std::string ddeTopic;  // the word after "-T", upper-cased; empty when none
    // The count of words given (the first-run sample is made only when this is 0).
    int wordCount = 0;
};

// `words` are the arguments after the program's name.
ACommandLine ParseCommandLine(const std::vector<std::string>& words);
