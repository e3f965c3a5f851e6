#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "platform/WholeFile.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class ProfileTest : public testing::Test {
protected:
    TempDir dir;
    std::string ini = (dir / "TEST.INI").string();
};

const char* kSample =
    "; settings\n"
    "[ORLO Telvan]\n"
    "ListCacheSize=150\n"
    "  Database =  /home/u/Phones.db  \n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "NoValue\n"
    "; Commented=1\n"
    "Empty=\n"
    "\n"
    "[Salutations]\n"
    "0=Mr.\n"
    "x=skip\n"
    "12=Dr.\n"
    "1=Mrs.\n"
    "[Straße]\n"
    "Größe=1\n";

}  // namespace

TEST_F(ProfileTest, ReadsValuesWithTheFileFormatsRules) {
    WriteFile(ini, kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"ORLO Telvan", "ListCacheSize", "150"},
        {"orlo telvan", "LISTCACHESIZE", "150"},  // names match without case
        {"ORLO Telvan", "Database", "/home/u/Phones.db"},  // blanks around name and value
        {"ORLO Telvan", "Quoted", "  padded  "},
        {"ORLO Telvan", "Single", "x"},
        {"ORLO Telvan", "Half", "\"open"},  // no matching pair: kept
        {"ORLO Telvan", "NoValue", ""},
        {"ORLO Telvan", "Empty", ""},
        {"ORLO Telvan", "; Commented", "(default)"},
        {"ORLO Telvan", "Commented", "(default)"},
        {"Salutations", "12", "Dr."},
        {"STRASSE", "x", "(default)"},  // different spellings are different names
        {"straße", "GRÖSSE", "(default)"},
        {"STRAßE", "größe", "1"},  // letters beyond ASCII fold
        {"Missing", "Key", "(default)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileString(ini, c.section, c.key, "(default)"), c.expected)
            << c.section << "/" << c.key;

    EXPECT_FALSE(FindProfileString(ini, "ORLO Telvan", "Missing").has_value());
    EXPECT_EQ(FindProfileString(ini, "ORLO Telvan", "Empty"), std::optional<std::string>(""));
    EXPECT_EQ(ReadProfileString(dir.str() + "/NONE.INI", "a", "b", "def  "), "def")
        << "trailing blanks of the default are dropped";
}

TEST_F(ProfileTest, ReadLimitCountsCharactersAndNeverSplitsOne) {
    std::string longAscii(300, 'a');
    std::string longUmlaut;
    for (int i = 0; i < 300; ++i) longUmlaut += "ä";
    ASSERT_TRUE(WriteProfileString(ini, "S", "ascii", longAscii));
    ASSERT_TRUE(WriteProfileString(ini, "S", "umlaut", longUmlaut));
    EXPECT_EQ(ReadProfileString(ini, "S", "ascii", ""), std::string(254, 'a'));
    std::string cut = ReadProfileString(ini, "S", "umlaut", "");
    EXPECT_EQ(cut.size(), 254u * 2);
    EXPECT_EQ(cut, longUmlaut.substr(0, 508));
    EXPECT_EQ(ReadProfileString(ini, "S", "umlaut", "", 3), "äää");
    EXPECT_EQ(ReadProfileString(ini, "S", "umlaut", "", kProfileNoLimit), longUmlaut);
    EXPECT_EQ(ReadProfileString(ini, "S", "missing", "ÄÖÜ", 2), "ÄÖ");
}

TEST_F(ProfileTest, IntegerReads) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},         {"  42", 42},       {"-5", -5},          {"+7", 7},
        {"12abc", 12},      {"abc", 0},         {"0x1F", 31},        {"0XfF", 255},
        {"0x", 0},          {"0b101", 5},       {"0o17", 15},        {"-0x10", -16},
        {"007", 7},         {"2147483647", 2147483647},              {"-2147483648", INT32_MIN},
        {"4294967295", -1}, {"1 2", 1},         {"0xEFFF", 0xEFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ProfileTextToInt(c.text), c.value) << c.text;

    WriteFile(ini, "[S]\nn=-12\nempty=\nblank=   \nword=abc\n");
    EXPECT_EQ(ReadProfileInt(ini, "S", "n", 3), -12);
    EXPECT_EQ(ReadProfileInt(ini, "S", "missing", -5), -5);
    EXPECT_EQ(ReadProfileInt(ini, "S", "empty", 9), 9);
    EXPECT_EQ(ReadProfileInt(ini, "S", "blank", 9), 9);
    EXPECT_EQ(ReadProfileInt(ini, "S", "word", 9), 0);
}

TEST_F(ProfileTest, ListsSectionsAndKeysInFileOrder) {
    WriteFile(ini, std::string(kSample) + "[salutations]\nlater=1\n");
    EXPECT_EQ(ReadProfileSections(ini),
              (std::vector<std::string>{"ORLO Telvan", "Salutations", "Straße"}));
    EXPECT_EQ(ReadProfileKeys(ini, "SALUTATIONS"), (std::vector<std::string>{"0", "x", "12", "1"}));
    EXPECT_EQ(ReadProfileKeys(ini, "ORLO Telvan"),
              (std::vector<std::string>{"ListCacheSize", "Database", "Quoted", "Single", "Half",
                                        "NoValue", "Empty"}));
    EXPECT_TRUE(ReadProfileKeys(ini, "Nope").empty());
    EXPECT_TRUE(ReadProfileSections(dir.str() + "/NONE.INI").empty());

    // Many long key names are all listed.
    std::vector<MProfileEntry> many;
    for (int i = 0; i < 100; ++i) many.emplace_back("AKeyNameThatIsRatherLong" + std::to_string(i), "v");
    ASSERT_TRUE(ReplaceProfileSection(ini, "Many", many));
    auto keys = ReadProfileKeys(ini, "Many");
    ASSERT_EQ(keys.size(), 100u);
    EXPECT_EQ(keys[99], "AKeyNameThatIsRatherLong99");
}

TEST_F(ProfileTest, WritesKeepOrderCommentsAndOtherSections) {
    WriteFile(ini, kSample);
    ASSERT_TRUE(WriteProfileString(ini, "orlo telvan", "listcachesize", "300"));
    ASSERT_TRUE(WriteProfileString(ini, "ORLO Telvan", "NewKey", "new"));
    ASSERT_TRUE(WriteProfileString(ini, "Fresh", "a", "1"));
    std::string text = ReadFile(ini);
    // The existing key keeps its spelling and place; the new key ends its section (before the
    // blank line); the new section ends the file.
    EXPECT_NE(text.find("[ORLO Telvan]\nListCacheSize=300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; Commented=1\nEmpty=\nNewKey=new\n\n[Salutations]"), std::string::npos) << text;
    EXPECT_NE(text.find("Größe=1\n\n[Fresh]\na=1\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("; settings\n", 0), 0u);
    EXPECT_EQ(ReadProfileString(ini, "Salutations", "1", ""), "Mrs.");
}

TEST_F(ProfileTest, ValuesReadBackExactlyAsWritten) {
    const char* values[] = {"plain", "  leading", "trailing  ", "\"quoted\"", "'single'",
                            "\"", "a = b ; not a comment", "", "tab\there", "Ünïcödé ☎"};
    for (const char* v : values) {
        ASSERT_TRUE(WriteProfileString(ini, "Values", "k", v));
        EXPECT_EQ(ReadProfileString(ini, "Values", "k", "(default)", kProfileNoLimit), v);
    }
    // A value is one line: a line break cannot start a new key.
    ASSERT_TRUE(WriteProfileString(ini, "Values", "k", "one\n[Evil]\nx=1"));
    EXPECT_EQ(ReadProfileString(ini, "Values", "k", ""), "one [Evil] x=1");
    EXPECT_FALSE(ProfileSectionExists(ini, "Evil"));
}

TEST_F(ProfileTest, RefusesNamesThatCannotBeStored) {
    EXPECT_FALSE(WriteProfileString(ini, "", "k", "v"));
    EXPECT_FALSE(WriteProfileString(ini, "S", "", "v"));
    EXPECT_FALSE(WriteProfileString(ini, "S", "a=b", "v"));
    EXPECT_FALSE(WriteProfileString(ini, "S", "[x", "v"));
    EXPECT_FALSE(WriteProfileString(ini, "S", ";x", "v"));
    EXPECT_FALSE(WriteProfileString(ini, "S\nT", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_FALSE(WriteProfileString(dir.str() + "/no/such/dir/X.INI", "S", "k", "v"));
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
    WriteFile(ini, std::string(kSample) + "[SALUTATIONS]\n0=again\n");
    ASSERT_TRUE(DeleteProfileKey(ini, "ORLO TELVAN", "database"));
    EXPECT_FALSE(FindProfileString(ini, "ORLO Telvan", "Database").has_value());
    EXPECT_EQ(ReadProfileString(ini, "ORLO Telvan", "Quoted", ""), "  padded  ");

    ASSERT_TRUE(DeleteProfileSection(ini, "salutations"));  // every copy of it
    EXPECT_FALSE(ProfileSectionExists(ini, "Salutations"));
    EXPECT_EQ(ReadProfileSections(ini), (std::vector<std::string>{"ORLO Telvan", "Straße"}));
    EXPECT_EQ(ReadProfileString(ini, "Straße", "Größe", ""), "1");

    EXPECT_TRUE(DeleteProfileKey(ini, "Nope", "k"));
    EXPECT_TRUE(DeleteProfileSection(dir.str() + "/NONE.INI", "S"));
    EXPECT_FALSE(std::filesystem::exists(dir / "NONE.INI")) << "deleting nothing writes nothing";
}

TEST_F(ProfileTest, ReplaceSectionKeepsPlaceAndEnsureSectionAddsEmpty) {
    WriteFile(ini, kSample);
    ASSERT_TRUE(ReplaceProfileSection(ini, "SALUTATIONS", {{"0", "Herr"}, {"1", "Frau"}}));
    EXPECT_EQ(ReadProfileSections(ini),
              (std::vector<std::string>{"ORLO Telvan", "SALUTATIONS", "Straße"}));
    EXPECT_EQ(ReadProfileEntries(ini, "Salutations"),
              (std::vector<MProfileEntry>{{"0", "Herr"}, {"1", "Frau"}}));
    EXPECT_EQ(ReadProfileString(ini, "Straße", "Größe", ""), "1");

    ASSERT_TRUE(EnsureProfileSection(ini, "Empty One"));
    ASSERT_TRUE(EnsureProfileSection(ini, "empty one"));
    EXPECT_TRUE(ProfileSectionExists(ini, "EMPTY ONE"));
    EXPECT_TRUE(ReadProfileKeys(ini, "Empty One").empty());
    EXPECT_EQ(ReadProfileSections(ini).size(), 4u);
}

TEST_F(ProfileTest, KeepsByteOrderMarkAndLineEnds) {
    WriteFile(ini, "\xEF\xBB\xBF[A]\r\nk=1\r\n");
    EXPECT_EQ(ReadProfileString(ini, "A", "k", ""), "1");
    ASSERT_TRUE(WriteProfileString(ini, "A", "j", "2"));
    EXPECT_EQ(ReadFile(ini), "\xEF\xBB\xBF[A]\r\nk=1\r\nj=2\r\n");
}

// Each change keeps every other line as it stands and puts its own lines where a person
// editing the file would: files without a last line end, with CR LF ends, with a byte order
// mark, with blank lines between sections, with a section's name twice.
TEST_F(ProfileTest, ChangesTouchOnlyTheirOwnLines) {
    struct Case {
        const char* before;
        std::function<bool(const std::string&)> change;
        const char* after;
    } cases[] = {
        {"", [](const std::string& f) { return WriteProfileString(f, "S", "k", "v"); }, "[S]\nk=v\n"},
        {"[S]\nk=1", [](const std::string& f) { return WriteProfileString(f, "S", "j", "2"); }, "[S]\nk=1\nj=2\n"},
        {"[S]", [](const std::string& f) { return WriteProfileString(f, "S", "k", "v"); }, "[S]\nk=v\n"},
        {"[S]\nk=1\n\n\n[T]\nx=1\n", [](const std::string& f) { return WriteProfileString(f, "S", "j", "2"); },
         "[S]\nk=1\nj=2\n\n\n[T]\nx=1\n"},
        {"[A]\r\nk=1", [](const std::string& f) { return WriteProfileString(f, "A", "j", "2"); }, "[A]\r\nk=1\r\nj=2\r\n"},
        {"[A]\r\nk=1\r\n", [](const std::string& f) { return WriteProfileString(f, "A", "K", "3"); }, "[A]\r\nk=3\r\n"},
        {"[S]\nk=1\n\n[T]\nx=1\n\n", [](const std::string& f) { return DeleteProfileSection(f, "t"); }, "[S]\nk=1\n"},
        {"[S]\nk=1\n[T]\nx=1\n[U]\ny=1\n", [](const std::string& f) { return ReplaceProfileSection(f, "T", {{"z", "2"}}); },
         "[S]\nk=1\n[T]\nz=2\n\n[U]\ny=1\n"},
        {"[S]\nk=1\n[T]\nx=1", [](const std::string& f) { return ReplaceProfileSection(f, "T", {{"z", "2"}}); },
         "[S]\nk=1\n[T]\nz=2\n"},
        {"x=0\n[S]\nk=1\nK=2\nj=3\n[s]\nk=4\n", [](const std::string& f) { return DeleteProfileKey(f, "S", "k"); },
         "x=0\n[S]\nj=3\n[s]\n"},
        {"\xEF\xBB\xBF", [](const std::string& f) { return EnsureProfileSection(f, "S"); }, "\xEF\xBB\xBF[S]\n"},
        {"[S]\nk=1", [](const std::string& f) { return EnsureProfileSection(f, "T"); }, "[S]\nk=1\n\n[T]\n"},
        {"[S]\nk=1\n  \n", [](const std::string& f) { return WriteProfileString(f, "T", "k", "1"); }, "[S]\nk=1\n  \n[T]\nk=1\n"},
        {"[S]\n  k = 1 \n", [](const std::string& f) { return WriteProfileString(f, "S", "k", "1"); }, "[S]\nk=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.before)));
        WriteFile(ini, c.before);
        ReadProfileSections(ini);  // the file as held, as the program holds it after a read
        ASSERT_TRUE(c.change(ini));
        EXPECT_EQ(ReadFile(ini), c.after);
    }
}

TEST_F(ProfileTest, BareNameIsInSettingsDirectoryAndBackslashesWork) {
    ASSERT_TRUE(WriteProfileString("ORLOTVN.INI", "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(SettingsDirectory()) / "ORLOTVN.INI"));
    std::string backslashed = ini;
    for (auto& c : backslashed)
        if (c == '/') c = '\\';
    ASSERT_TRUE(WriteProfileString(backslashed, "S", "k", "w"));
    EXPECT_EQ(ReadProfileString(ini, "S", "k", ""), "w");
}

TEST_F(ProfileTest, WriteThroughSymbolicLinkKeepsTheLink) {
    std::string real = (dir / "real.ini").string();
    WriteFile(real, "[S]\na=1\n");
    std::filesystem::create_symlink("real.ini", ini);
    ASSERT_TRUE(WriteProfileString(ini, "S", "b", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(ini));
    EXPECT_EQ(ReadFile(real), "[S]\na=1\nb=2\n");
}

TEST_F(ProfileTest, UnreadableFileIsNeverReplaced) {
    std::filesystem::create_directory(dir / "DIR.INI");
    EXPECT_FALSE(WriteProfileString((dir / "DIR.INI").string(), "S", "b", "2"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DIR.INI"));
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    WriteFile(ini, "[S]\na=1\n");
    std::filesystem::permissions(ini, std::filesystem::perms::none);
    EXPECT_FALSE(WriteProfileString(ini, "S", "b", "2"));
    std::filesystem::permissions(ini, std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadFile(ini), "[S]\na=1\n");
}

// Several processes write their own keys into one file at the same time while another keeps
// reading it: no key is lost and no reader ever sees a partial file.
TEST_F(ProfileTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    constexpr int kWriters = 3;
    constexpr int kKeys = 60;
    ASSERT_TRUE(WriteProfileString(ini, "Shared", "start", "1"));
    ASSERT_TRUE(WriteProfileString(ini, "Tail", "end", "1"));

    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kKeys; ++i) {
                std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
                ok = WriteProfileString(ini, "Shared", key, "value " + key) && ok;
                ok = WriteProfileString(ini, "Own" + std::to_string(w), key, "x") && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Keys only ever get added: the count must never go down, and the last section must
        // always be there (a torn file would lose it).
        size_t last = 0;
        for (int i = 0; i < 400; ++i) {
            size_t n = ReadProfileKeys(ini, "Shared").size();
            if (n < last || !ProfileSectionExists(ini, "Tail")) _exit(2);
            last = n;
        }
        _exit(0);
    }
    children.push_back(reader);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }

    auto shared = ReadProfileKeys(ini, "Shared");
    EXPECT_EQ(shared.size(), 1u + kWriters * kKeys);
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(ReadProfileKeys(ini, "Own" + std::to_string(w)).size(), size_t(kKeys));
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
            EXPECT_EQ(ReadProfileString(ini, "Shared", key, ""), "value " + key);
        }
    }
    // No temporary files are left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// What another program may put in place of a settings file: a fifo (nothing writes it, so an
// opening that waits never ends), a link to /dev/zero (a file without end), a directory, a file
// past the bound of files read whole. The values last read stay, nothing holds the reader up,
// and no write replaces what stands there; once the file is gone, its values are too, and a
// file put back is read again.
TEST_F(ProfileTest, AFileThatIsNoLongerAFileKeepsTheValuesReadAndIsNeverReplaced) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> stands;
    } cases[] = {
        {"a fifo", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, [&] { return fs::is_fifo(ini); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", ini); },
         [&] { return fs::is_symlink(ini) && fs::read_symlink(ini) == "/dev/zero"; }},
        {"a directory", [&] { fs::create_directory(ini); }, [&] { return fs::is_directory(ini); }},
        {"a file past the bound",
         [&] {
             WriteFile(ini, "[S]\nk=far too much\n");
             fs::resize_file(ini, kWholeFileLimit + 1);
         },
         [&] { return fs::file_size(ini) == kWholeFileLimit + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ini, "[S]\nk=1\nj=2\n");
        ASSERT_EQ(ReadProfileString(ini, "S", "k", ""), "1");
        fs::remove(ini);
        c.make();
        EXPECT_EQ(ReadProfileString(ini, "S", "k", "(default)"), "1");
        EXPECT_EQ(ReadProfileKeys(ini, "S"), (std::vector<std::string>{"k", "j"}));
        EXPECT_FALSE(WriteProfileString(ini, "S", "k", "3"));
        EXPECT_FALSE(DeleteProfileSection(ini, "S"));
        EXPECT_TRUE(c.stands()) << "replaced";
        EXPECT_EQ(ReadProfileString(ini, "S", "k", "(default)"), "1");
        fs::remove(ini);
        EXPECT_EQ(ReadProfileString(ini, "S", "k", "(default)"), "(default)") << "gone";
    }
    // One never read before gives the defaults, and is left as it is.
    ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
    EXPECT_EQ(ReadProfileString(ini, "S", "k", "(default)"), "(default)");
    EXPECT_FALSE(WriteProfileString(ini, "S", "k", "4"));
    EXPECT_TRUE(fs::is_fifo(ini));
}

// However many keys are read, a file is parsed once per change of it: its own writes, another
// program's write in place or replacement by rename. A file of 100,000 keys the program does not
// use costs one parse, not one per key read.
TEST_F(ProfileTest, AFileIsParsedOncePerChangeOfIt) {
    std::string text = "[ORLO Telvan]\nListCacheSize=150\n\n[Unused]\n";
    for (int i = 0; i < 100000; ++i) text += "UnusedKey" + std::to_string(i) + "=some value nobody reads\n";
    text += "[Modem Settings]\nPort=1\n";
    WriteFile(ini, text);
    const uint64_t before = ProfileParseCount();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ReadProfileInt(ini, "orlo telvan", "listcachesize", 0), 150);
        ASSERT_EQ(ReadProfileString(ini, "Modem Settings", "Port", ""), "1");
        ASSERT_EQ(ReadProfileString(ini, "Unused", "UnusedKey" + std::to_string(i * 97), ""), "some value nobody reads");
    }
    EXPECT_EQ(ProfileParseCount(), before + 1);

    struct Step {
        const char* how;
        std::function<void()> change;
        const char* value;
    } steps[] = {
        {"the program's own write", [&] { ASSERT_TRUE(WriteProfileString(ini, "ORLO Telvan", "ListCacheSize", "151")); }, "151"},
        {"another program's write in place",
         [&] {
             text.replace(text.find("=150"), 4, "=152");
             WriteFile(ini, text);
         },
         "152"},
        {"a replacement by rename",
         [&] {
             text.replace(text.find("=152"), 4, "=153");
             WriteFile(dir / "new.ini", text);
             std::filesystem::rename(dir / "new.ini", ini);
         },
         "153"},
    };
    for (const Step& step : steps) {
        step.change();
        const uint64_t parses = ProfileParseCount();
        for (int i = 0; i < 100; ++i) ASSERT_EQ(ReadProfileString(ini, "ORLO Telvan", "ListCacheSize", ""), step.value) << step.how;
        EXPECT_EQ(ProfileParseCount(), parses + 1) << step.how;
    }
}

// Writes in place that keep the file's size, name and times alike (many fall within one tick
// of the file system's clock) are each seen by the next read.
TEST_F(ProfileTest, EveryWriteInPlaceIsSeenByTheNextRead) {
    int stale = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string digit(1, static_cast<char>('0' + i % 10));
        WriteFile(ini, "[S]\nk=" + digit + "\n");
        if (ReadProfileString(ini, "S", "k", "") != digit) ++stale;
    }
    EXPECT_EQ(stale, 0);
}

// Finding a section and a key by name is what a walk through the file finds: the first section
// of the name, the first key of the name in it, names matching without case (letters beyond
// ASCII too), among many sections and keys spelled alike.
TEST_F(ProfileTest, LookupsFindWhatAWalkThroughTheFileFinds) {
    const std::vector<std::string> sections = {"Alpha", "alpha", "BETA", "Straße", "STRAßE", "Ωmega", "ωMEGA", "x", "X y"};
    const std::vector<std::string> keys = {"k", "K", "key", "KEY", "Größe", "GRÖßE", "ĳ", "Ĳ", "0", "12", "a b", "A B"};
    std::mt19937 random(4711);
    auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::string text = "orphan=before any section\n";
    for (int s = 0; s < 400; ++s) {
        text += "[" + pick(sections) + "]\n";
        for (int k = random() % 6; k > 0; --k) text += pick(keys) + "=" + std::to_string(s) + "." + std::to_string(k) + "\n";
        if (random() % 4 == 0) text += "; comment\n\n";
    }
    WriteFile(ini, text);

    // The walk: sections and keys as the file lists them.
    auto same = [](const std::string& a, const std::string& b) { return Utf8CompareNoCase(a, b) == 0; };
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> walked;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            walked.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!walked.empty()) {
            const size_t eq = line.find('=');
            walked.back().second.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    for (const std::string& section : sections) {
        auto first = std::find_if(walked.begin(), walked.end(), [&](const auto& w) { return same(w.first, section); });
        std::vector<std::string> listed;
        if (first != walked.end())
            for (const auto& entry : first->second)
                if (std::none_of(listed.begin(), listed.end(), [&](const std::string& l) { return same(l, entry.first); }))
                    listed.push_back(entry.first);
        EXPECT_EQ(ReadProfileKeys(ini, section), listed) << section;
        for (const std::string& key : keys) {
            std::optional<std::string> expected;
            if (first != walked.end()) {
                auto found = std::find_if(first->second.begin(), first->second.end(), [&](const auto& e) { return same(e.first, key); });
                if (found != first->second.end()) expected = found->second;
            }
            EXPECT_EQ(FindProfileString(ini, section, key), expected) << section << " / " << key;
        }
    }
    std::vector<std::string> listedSections;
    for (const auto& w : walked)
        if (std::none_of(listedSections.begin(), listedSections.end(), [&](const std::string& l) { return same(l, w.first); }))
            listedSections.push_back(w.first);
    EXPECT_EQ(ReadProfileSections(ini), listedSections);
}

// ---- a thread that must not wait (the windows') ----------------------------------------------

namespace {

// A file of 300,000 keys (8 MB) between a first and a last key that say which state of the file
// it is: a parse of it takes a while, and a part of it would show the first key without the last.
std::string LargeState(const std::string& state) {
    std::string text = "[S]\nFirst=" + state + "\n";
    text.reserve(9'000'000);
    for (int i = 0; i < 300000; ++i) text += "UnusedKey" + std::to_string(i) + "=" + state + "\n";
    return text + "Last=" + state + "\n";
}

// What a read sees of that file: its state when both keys agree, else what it holds.
std::string StateRead(const std::string& ini) {
    const auto values = FindProfileStrings(ini, "S", {"First", "Last"});
    if (values[0] && values[1] && *values[0] == *values[1]) return *values[0];
    return "partial: " + values[0].value_or("(none)") + " / " + values[1].value_or("(none)");
}

// Runs `body` on a thread of its own whose reads wait at most `limit` for a parse.
void OnLimitedThread(std::chrono::milliseconds limit, const std::function<void()>& body) {
    std::thread([&] {
        LimitProfileParseWait(limit);
        body();
    }).join();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whoever SetProfileParsedListener tells, on which thread.
struct ParsedListener {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> told;
    ParsedListener() {
        SetProfileParsedListener([this](const std::string& path) {
            std::lock_guard<std::mutex> hold(mutex);
            told.emplace_back(path, std::this_thread::get_id());
        });
    }
    ~ParsedListener() { SetProfileParsedListener({}); }
    std::vector<std::pair<std::string, std::thread::id>> Told() {
        std::lock_guard<std::mutex> hold(mutex);
        return told;
    }
};

}  // namespace

// Another program changes a large file: a reader that may not wait gets the settings it read
// before, whole, until the new ones are parsed whole on another thread, and then the new ones;
// one parse for the change, whatever the number of reads meanwhile, and the listener is told
// of it from the parsing thread. A reader that may wait sees the change at once.
TEST_F(ProfileTest, AReaderThatMayNotWaitKeepsTheLastWholeSettingsWhileAChangeIsParsedElsewhere) {
    WriteFile(ini, LargeState("1"));
    ParsedListener listener;
    std::thread::id reader;
    std::vector<std::string> seen;
    uint64_t parsesOfTheChange = 0;
    OnLimitedThread(std::chrono::milliseconds(0), [&] {
        reader = std::this_thread::get_id();
        EXPECT_EQ(StateRead(ini), "1");  // read for the first time: at once, whatever the limit
        WriteFile(ini, LargeState("2"));
        const uint64_t before = ProfileParseCount();
        ASSERT_TRUE(WaitFor([&] {
            seen.push_back(StateRead(ini));
            return seen.back() != "1";
        }));
        parsesOfTheChange = ProfileParseCount() - before;
    });
    ASSERT_GE(seen.size(), 2u) << "the reader waited for the parse";
    EXPECT_EQ(seen.back(), "2");
    EXPECT_EQ(parsesOfTheChange, 1u) << seen.size() << " reads";
    const auto told = listener.Told();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, ResolveProfilePath(ini));
    EXPECT_NE(told[0].second, reader);
    EXPECT_NE(told[0].second, std::this_thread::get_id());

    WriteFile(ini, LargeState("3"));
    EXPECT_EQ(StateRead(ini), "3");  // this thread waits
}

// While another program's change is being parsed, the program writes the file: its next read
// sees its write (and the other program's change, which the write kept), and the parse begun
// before the write never puts the older settings back.
TEST_F(ProfileTest, TheProgramsOwnWriteIsSeenAtOnceWhileAnotherChangeIsParsed) {
    WriteFile(ini, LargeState("1"));
    OnLimitedThread(std::chrono::milliseconds(0), [&] {
        ASSERT_EQ(StateRead(ini), "1");
        WriteFile(ini, LargeState("2"));
        const uint64_t before = ProfileParseCount();
        ASSERT_EQ(StateRead(ini), "1");  // the parse of "2" under way
        ASSERT_TRUE(WriteProfileString(ini, "S", "Mine", "yes"));
        EXPECT_EQ(ReadProfileString(ini, "S", "Mine", ""), "yes");
        EXPECT_EQ(StateRead(ini), "2");
        // Both parses over: the one begun before the write and the reading of the write.
        ASSERT_TRUE(WaitFor([&] { return ProfileParseCount() >= before + 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ReadProfileString(ini, "S", "Mine", ""), "yes");
        EXPECT_EQ(StateRead(ini), "2");
    });
}

// Another program keeps appending to a large file: for a reader that may not wait, the file is
// parsed, then rests many times as long as that parse took before it is parsed again, however
// often it is read; once the writing stops, the last of it is read. A reader that may wait is
// never held back by the rest.
TEST_F(ProfileTest, AFileThatKeepsChangingIsParsedAgainOnlyAfterARest) {
    WriteFile(ini, LargeState("1"));
    std::atomic<bool> stop{false};
    std::atomic<int> appended{0};
    std::thread writer;
    OnLimitedThread(std::chrono::milliseconds(0), [&] {
        ASSERT_EQ(StateRead(ini), "1");
        writer = std::thread([&] {
            const int fd = ::open(ini.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            bool written = fd >= 0 && ::write(fd, "[Appended]\n", 11) == 11;
            for (int i = 0; written && !stop; ++i) {
                const std::string line = "Line" + std::to_string(i) + "=x\n";
                written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
                if (written) appended = i + 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (fd >= 0) ::close(fd);
        });
        ASSERT_TRUE(WaitFor([&] { return appended > 0; }));
        const uint64_t before = ProfileParseCount();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitFor([&] {
            StateRead(ini);
            return ProfileParseCount() > before;
        }));
        // The parse took at most this long; the rest is many times as long.
        const auto parse = std::chrono::steady_clock::now() - started;
        const auto restSeen = std::chrono::steady_clock::now() + 3 * parse;
        int reads = 0;
        while (std::chrono::steady_clock::now() < restSeen) {
            EXPECT_EQ(StateRead(ini), "1");
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(ProfileParseCount(), before + 1) << reads << " reads within three times the parse's "
                                                   << std::chrono::duration_cast<std::chrono::milliseconds>(parse).count()
                                                   << " ms";
        stop = true;
        writer.join();
        const std::string last = "Line" + std::to_string(appended - 1);
        EXPECT_TRUE(WaitFor([&] { return ReadProfileString(ini, "Appended", last, "") == "x"; })) << last;
    });
    if (writer.joinable()) {
        stop = true;
        writer.join();
    }
    // A reader that may wait after a change of a file at rest.
    const int fd = ::open(ini.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "Final=yes\n", 10), 10);
    ::close(fd);
    EXPECT_EQ(ReadProfileString(ini, "Appended", "Final", ""), "yes");
}

// The program's writes into a large file: its next reads get what it wrote without reading the
// file again, and a write while nothing else changed the file does not read it either. What
// another program changed meanwhile (in place keeping the size, by rename, appended) is still
// read before the program's next write, which keeps it.
TEST_F(ProfileTest, TheProgramsOwnWritesAreNotReadBackAndAnotherProgramsChangesAreKept) {
    const std::string large = LargeState("1");
    WriteFile(ini, large);
    ASSERT_EQ(StateRead(ini), "1");
    const uint64_t reads = ProfileReadCount(ini);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(WriteProfileString(ini, "Mine", "Count", std::to_string(i)));
        ASSERT_EQ(ReadProfileString(ini, "Mine", "Count", ""), std::to_string(i));
        ASSERT_EQ(StateRead(ini), "1");
    }
    EXPECT_EQ(ProfileReadCount(ini), reads) << "the program read back what it wrote";
    EXPECT_EQ(ReadFile(ini), large + "\n[Mine]\nCount=19\n");

    struct Change {
        const char* how;
        std::function<void(const std::string& text)> put;
    } changes[] = {
        {"in place, the size kept", [&](const std::string& text) { WriteFile(ini, text); }},
        {"by rename",
         [&](const std::string& text) {
             WriteFile(dir / "new.ini", text);
             std::filesystem::rename(dir / "new.ini", ini);
         }},
        {"appended",
         [&](const std::string& text) {
             const std::string old = ReadFile(ini);
             ASSERT_EQ(text.compare(0, old.size(), old), 0);
             const int fd = ::open(ini.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             const std::string tail = text.substr(old.size());
             ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
             ::close(fd);
         }},
    };
    int round = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.how);
        ++round;
        std::string text = ReadFile(ini);
        if (std::string(change.how) == "appended") {
            text += "[Theirs]\nAppended=" + std::to_string(round) + "\n";
        } else {
            const size_t at = text.find("UnusedKey7=");
            ASSERT_NE(at, std::string::npos);
            text[at + 11] = static_cast<char>('0' + round);
        }
        ASSERT_NO_FATAL_FAILURE(change.put(text));
        ASSERT_TRUE(WriteProfileString(ini, "Mine", "After", change.how));
        const std::string written = ReadFile(ini);
        EXPECT_NE(written.find(std::string("UnusedKey7=") + (round < 3 ? static_cast<char>('0' + round) : '2')),
                  std::string::npos)
            << "the other program's change was lost";
        if (round == 3) {
            EXPECT_NE(written.find("[Theirs]\nAppended=3\n"), std::string::npos);
        }
        EXPECT_EQ(ReadProfileString(ini, "Mine", "After", ""), change.how);
        EXPECT_EQ(ReadProfileString(ini, "Mine", "Count", ""), "19");
    }
}

// A command acts on the settings as the file is when it starts: on a thread whose reads may not
// wait, a read within ProfileReadsAsTheFilesAre gets another program's change at once, also
// right after a series of changes that has the file rest between parses; out of it the thread
// keeps its limit.
TEST_F(ProfileTest, ACommandsReadsGetTheFileAsItIsOnAThreadThatMayNotWait) {
    WriteFile(ini, LargeState("1"));
    OnLimitedThread(std::chrono::milliseconds(0), [&] {
        ASSERT_EQ(StateRead(ini), "1");
        for (int i = 2; i <= 5; ++i) {
            const std::string state = std::to_string(i);
            SCOPED_TRACE(state);
            WriteFile(ini, LargeState(state + "a"));
            StateRead(ini);  // the windows look: a parse begins
            WriteFile(dir / "new.ini", LargeState(state));
            std::filesystem::rename(dir / "new.ini", ini);
            StateRead(ini);
            {
                ProfileReadsAsTheFilesAre asTheyAre;
                EXPECT_EQ(StateRead(ini), state);
                EXPECT_EQ(ReadProfileString(ini, "S", "UnusedKey299999", ""), state);
            }
        }
        WriteFile(ini, LargeState("6"));
        EXPECT_NE(StateRead(ini), "6") << "the limit did not come back after the command";
    });
}
