// Security tables: identity, groups within groups, rights merged from assignments, the
// secured file's flags and password, and the header's link to security.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>

#include "database/ADatabaseUi.h"
#include "database/ASecurityTables.h"
#include "tests/database/DbTestSupport.h"

namespace {

int32_t AddGroup(const char* name) {
    AUserGroupTable users;
    EXPECT_TRUE(users.Open(0));
    EXPECT_TRUE(users.BeginInsert());
    users.m_name = name;
    users.m_type = 2;
    EXPECT_TRUE(users.Post());
    return users.m_id;
}

void SetAssignmentLevel(int32_t fileId, int32_t who, int32_t level, int feature = -1, uint8_t value = 0) {
    ARightsTable table;
    ASSERT_TRUE(table.FindAssignment(fileId, who));
    ASSERT_TRUE(table.LockRow());
    table.m_accessRights = level;
    if (feature >= 0) table.m_features[feature] = value;
    ASSERT_TRUE(table.Post());
}

class PasswordUi : public ADatabaseUi {
public:
    bool AskPassword(std::string& password) override {
        ++asked;
        if (answer.empty()) return false;
        password = answer;
        return true;
    }
    std::string answer;
    int asked = 0;
};

}  // namespace

class SecurityTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(CreateSecurityTables());
        me = SecurityUserName().ToStdString();
        ASSERT_FALSE(me.empty());
    }
    std::string me;
};

TEST_F(SecurityTest, UsersAreTheOperatingSystemAccountFoundWithoutRegardToCase) {
    int32_t everyone = AddGroup("Everyone");
    // Neither the "UserName" setting nor the environment makes anyone another user.
    theIniFile.WriteString("ORLO Telvan", "UserName", "mallory");
    setenv("USERNAME", "mallory", 1);
    AUserRights r;
    ASSERT_TRUE(LoadUserRights(r));
    EXPECT_TRUE(r.IsSecurityActive());
    EXPECT_STREQ(r.GetUserName(), me.c_str());
    int32_t id = r.GetUserId();
    EXPECT_NE(id, 0);
    EXPECT_TRUE(IsMemberOf(everyone, id));
    std::string upper = me;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(GetOrCreateUserId(upper.c_str()), id);
    EXPECT_STREQ(GetUserGroupName(id).GetText(), me.c_str());
    unsetenv("USERNAME");
    theIniFile.DeleteKey("ORLO Telvan", "UserName");
    int32_t other = GetOrCreateUserId("bob");
    EXPECT_NE(other, id);
    EXPECT_NE(other, 0);
}

TEST_F(SecurityTest, GroupsWithinGroupsUpToSixteenLevelsAndCyclesEnd) {
    int32_t user = GetOrCreateUserId("ursula");
    int32_t a = AddGroup("A"), b = AddGroup("B"), c = AddGroup("C");
    ASSERT_TRUE(AddGroupMembers(a, {b, c}));
    ASSERT_TRUE(AddGroupMembers(c, {user}));
    EXPECT_TRUE(IsMemberOf(a, user));
    EXPECT_FALSE(IsMemberOf(b, user));

    // A chain: g[0] holds g[1] ... holds g[n-1] holds the user.
    auto chain = [&](int n, int32_t member) {
        std::vector<int32_t> g;
        for (int i = 0; i < n; ++i) g.push_back(AddGroup(("G" + std::to_string(n) + "_" + std::to_string(i)).c_str()));
        for (int i = 0; i + 1 < n; ++i) AddGroupMembers(g[i], {g[i + 1]});
        AddGroupMembers(g[n - 1], {member});
        return g[0];
    };
    int32_t v = GetOrCreateUserId("victor");
    EXPECT_TRUE(IsMemberOf(chain(16, v), v));
    int32_t w = GetOrCreateUserId("wanda");
    EXPECT_FALSE(IsMemberOf(chain(17, w), w));

    int32_t x = AddGroup("X"), y = AddGroup("Y");
    AddGroupMembers(x, {y});
    AddGroupMembers(y, {x});
    EXPECT_FALSE(IsMemberOf(x, user));
}

TEST_F(SecurityTest, FileRightsAreTheMostGenerousAssignmentThatApplies) {
    std::string path = Create();
    int32_t fileId = dbtest::AddSecuredFile(path);
    ASSERT_EQ(SetDatabaseSecurityId(fileId, 560, path.c_str()), fileId);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId);

    AUserRights r;
    LoadUserRights(r);
    int32_t user = r.GetUserId();
    LoadFileRights(fileId, r);
    EXPECT_TRUE(r.HasNoAccess()) << "no assignment, no access";

    int32_t group = AddGroup("Readers");
    AddGroupMembers(group, {user});
    ASSERT_TRUE(AddAssignment(fileId, group));
    SetAssignmentLevel(fileId, group, kAccessReadOnly, 7, 0);
    ASSERT_TRUE(AddAssignment(fileId, user));
    SetAssignmentLevel(fileId, user, kAccessReadOnly, 7, 1);
    LoadUserRights(r);
    LoadFileRights(fileId, r);
    EXPECT_TRUE(r.IsReadOnly());
    EXPECT_TRUE(r.IsFeatureEnabled(7));
    EXPECT_EQ(r.GetFileId(), fileId);

    ASSERT_TRUE(GrantAdministrator(fileId, group));  // an assignment exists: unchanged
    SetAssignmentLevel(fileId, group, kAccessAdministrator);
    LoadUserRights(r);
    LoadFileRights(fileId, r);
    EXPECT_TRUE(r.IsAdministrator());

    // Access Disabled closes the file to everyone but its administrators.
    {
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.FindById(fileId));
        ASSERT_TRUE(files.LockRow());
        files.m_flags = 1;
        ASSERT_TRUE(files.Post());
    }
    LoadUserRights(r);
    LoadFileRights(fileId, r);
    EXPECT_TRUE(r.IsAdministrator());
    ASSERT_TRUE(RemoveAssignment(fileId, group));
    LoadUserRights(r);
    LoadFileRights(fileId, r);
    EXPECT_TRUE(r.HasNoAccess());
    EXPECT_EQ(r.GetFileId(), fileId);

    // The header's link: another id is refused, 0 clears it.
    EXPECT_EQ(SetDatabaseSecurityId(fileId + 1, 560, path.c_str()), 0);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId);
    EXPECT_EQ(SetDatabaseSecurityId(0, 0, path.c_str()), 0);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), 0);
    ASSERT_TRUE(RemoveFileSecurity(fileId));
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    EXPECT_FALSE(files.FindById(fileId));
}

// A password's letters match in either case and in every form they can be typed in, whoever
// set it; a file whose password an earlier release stored as typed (small letters and all), or
// as its capitals letter by letter, still opens as it did.
TEST_F(SecurityTest, PasswordsAreSaltedHashesWhoseLettersMatchInEitherCase) {
    std::string path = Create();
    int32_t fileId = dbtest::AddSecuredFile(path);
    ASSERT_TRUE(SetFilePassword(fileId, "Secret Word"));
    {
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.FindById(fileId));
        EXPECT_EQ(files.m_password, 1);
        EXPECT_EQ(files.m_passwordHash.View().find("Secret"), std::string_view::npos);
        EXPECT_EQ(files.m_passwordHash.View().find("SECRET"), std::string_view::npos);
        EXPECT_FALSE(files.m_passwordHash.IsEmpty());
    }
    // A row as a release before stored it: the hash of the text as typed.
    auto storeHashOf = [&](const char* typed) {
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(crypto_pwhash_str(hash, typed, std::strlen(typed), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE),
                  0);
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.FindById(fileId));
        ASSERT_TRUE(files.LockRow());
        files.m_password = 1;
        files.m_passwordHash = hash;
        ASSERT_TRUE(files.Post());
    };
    // The administrator's command kept the first 1,024 bytes of a longer password.
    const std::string kept(1024, 'k'), typedWhole = kept + "ey", typedCaps(1026, 'K'), typedShort(1023, 'k');
    const struct {
        const char* set;      // through the program
        const char* legacy;   // or as stored as typed by an earlier release
        std::vector<const char*> opens, refused;
    } cases[] = {
        {nullptr, kept.c_str(), {typedWhole.c_str(), typedCaps.c_str()}, {typedShort.c_str()}},
        {"Secret Word", nullptr, {"SECRET WORD", "secret word"}, {"Secret Ward", ""}},
        // Letters beyond ASCII fold too.
        {"élan vital", nullptr, {"ÉLAN VITAL"}, {"elan vital"}},
        // Every form a user can type of the same letters: the sharp s as Caps Lock gives it
        // (the capital sharp s) or spelt out, and an accent composed or typed as a combining
        // mark after its letter.
        {"straße", nullptr, {"STRAßE", "STRA\u1E9EE", "STRASSE", "Strasse"}, {"strase", "STRASE"}},
        {"café", nullptr, {"cafe\u0301", "CAFE\u0301", "CAFÉ"}, {"cafe", "cafe\u0300"}},
        {"Cafe\u0301", nullptr, {"café", "CAFÉ"}, {"cafe"}},
        // The administrator's command stored "secret" as typed.
        {nullptr, "secret", {"secret"}, {"secrets"}},
        {nullptr, "café", {"café"}, {}},
        // The Edit File dialog stored capitals, letter by letter.
        {nullptr, "OPEN SESAME", {"open sesame", "Open Sesame"}, {}},
        {nullptr, "STRAßE", {"straße", "Straße", "STRAßE"}, {"strase"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set ? c.set : c.legacy);
        if (c.set) {
            ASSERT_TRUE(SetFilePassword(fileId, c.set));
        } else {
            storeHashOf(c.legacy);
        }
        for (const char* typed : c.opens) EXPECT_TRUE(VerifyFilePassword(fileId, typed)) << typed;
        for (const char* typed : c.refused) EXPECT_FALSE(VerifyFilePassword(fileId, typed)) << typed;
    }
    // A new password of more letters than any may have is refused whole, the one before kept;
    // one of the most letters, each of three bytes, is kept whole.
    ASSERT_TRUE(SetFilePassword(fileId, "Secret Word"));
    EXPECT_FALSE(SetFilePassword(fileId, std::string(kPasswordMaxLetters + 1, 'x').c_str()));
    EXPECT_TRUE(VerifyFilePassword(fileId, "Secret Word"));
    std::string longest;
    for (size_t i = 0; i < kPasswordMaxLetters; ++i) longest += "\u1E9E";
    ASSERT_TRUE(SetFilePassword(fileId, longest.c_str()));
    EXPECT_TRUE(VerifyFilePassword(fileId, longest.c_str()));
    EXPECT_FALSE(VerifyFilePassword(fileId, longest.substr(0, longest.size() - 3).c_str()));

    ASSERT_TRUE(SetFilePassword(fileId, "Secret Word"));
    AUserRights r;
    LoadUserRights(r);
    AddAssignment(fileId, r.GetUserId());
    LoadFileRights(fileId, r);
    PasswordUi ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    MScriptedPrompt prompt;
    EXPECT_FALSE(CheckFilePassword(r)) << "cancelled";
    EXPECT_TRUE(prompt.Texts().empty());
    ui.answer = "secret ward";
    EXPECT_FALSE(CheckFilePassword(r));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Incorrect password.");
    ui.answer = "secret word";
    EXPECT_TRUE(CheckFilePassword(r));

    // Without a password nothing is asked.
    ASSERT_TRUE(SetFilePassword(fileId, ""));
    LoadFileRights(fileId, r);
    int asked = ui.asked;
    EXPECT_TRUE(CheckFilePassword(r));
    EXPECT_EQ(ui.asked, asked);
    SetDatabaseUi(previous);
}

// How many characters a new password has: its letters as a reader sees them, so an accent typed
// after its letter (composed or not, with or without a precomposed form), a conjunct's virama and
// second consonant or a flag's second half is no character of its own; and never more bytes than
// a terminal passes whole in one line.
TEST(PasswordLength, LettersCountAsAReaderSeesThemAndNoLineIsLongerThanATerminalPasses) {
    auto times = [](const std::string& piece, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    using L = APasswordLength;
    const struct {
        const char* what;
        std::string typed;
        L length;
    } cases[] = {
        {"1,000 letters", std::string(kPasswordMaxLetters, 'x'), L::Fits},
        {"1,001 letters", std::string(kPasswordMaxLetters + 1, 'x'), L::TooManyLetters},
        {"600 letters with a combining accent each", times("e\u0301", 600), L::Fits},
        {"1,001 letters with a combining accent each", times("e\u0301", kPasswordMaxLetters + 1), L::TooManyLetters},
        // An accented letter with no precomposed form: 2,100 bytes, 1,400 code points, 700 letters.
        {"700 letters q with a combining accent", times("q\u0301", 700), L::Fits},
        {"1,001 letters q with a combining accent", times("q\u0301", kPasswordMaxLetters + 1), L::TooManyLetters},
        // Conjuncts of three code points each, nine bytes: 400 are 400 letters.
        {"400 Devanagari conjuncts", times("\u0915\u094D\u0937", 400), L::Fits},
        {"1,000 flags", times("\U0001F1EB\U0001F1F7", kPasswordMaxLetters), L::TooManyBytes},
        {"500 flags", times("\U0001F1EB\U0001F1F7", 500), L::Fits},
        {"1,000 letters of four bytes", times("\U0001F600", kPasswordMaxLetters), L::Fits},
        {"1,000 capital sharp s (two letters folded)", times("\u1E9E", kPasswordMaxLetters), L::Fits},
        // 500 syllables, each typed as three jamo of three bytes: more than a terminal passes.
        {"500 syllables typed as jamo", times("\u1100\u1161\u11A8", 500), L::TooManyBytes},
        // 1,000 letters, yet 6,000 bytes as typed: the bytes refuse it.
        {"1,000 syllables typed as two jamo", times("\u1100\u1161", kPasswordMaxLetters), L::TooManyBytes},
        {"1,000 bytes that are not UTF-8", std::string(kPasswordMaxLetters, '\xFF'), L::Fits},
        {"1,001 bytes that are not UTF-8", std::string(kPasswordMaxLetters + 1, '\xFF'), L::TooManyLetters},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckPasswordLength(c.typed), c.length) << c.what;
        EXPECT_EQ(IsPasswordTooLong(c.typed), c.length != L::Fits) << c.what;
    }
}

TEST_F(SecurityTest, ASecuredDatabaseOpensOnlyForUsersWithAccessAndItsPassword) {
    std::string path = Create();
    int32_t fileId = dbtest::AddSecuredFile(path);
    ASSERT_EQ(SetDatabaseSecurityId(fileId, 560, path.c_str()), fileId);
    ASSERT_TRUE(SetFilePassword(fileId, "pw"));
    PasswordUi ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    MScriptedPrompt prompt;
    {
        ADBFileSet files(path.c_str());
        EXPECT_FALSE(files.Validate(true));
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_EQ(prompt.Texts()[0].rfind("You are not authorized", 0), 0u);
    }
    AUserRights r;
    LoadUserRights(r);
    AddAssignment(fileId, r.GetUserId());
    {
        ADBFileSet files(path.c_str());
        ui.answer = "pw";
        EXPECT_TRUE(files.Validate(true));
        EXPECT_TRUE(rights.IsFullAccess());
        EXPECT_EQ(ui.asked, 1);
    }
    // Deleting needs administration: refused, and nothing changed.
    ui.answer = "pw";
    EXPECT_FALSE(DeleteDatabase(path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId);
    SetAssignmentLevel(fileId, r.GetUserId(), kAccessAdministrator);
    ui.answer = "wrong";
    EXPECT_FALSE(DeleteDatabase(path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId);
    ui.answer = "pw";
    EXPECT_TRUE(DeleteDatabase(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    EXPECT_FALSE(files.FindById(fileId)) << "security goes once the database is gone";
    SetDatabaseUi(previous);
}

TEST_F(SecurityTest, RightsThatCannotBeLoadedOrADisabledAccountGiveNoAccess) {
    std::string path = Create();
    AUserRights r;
    ASSERT_TRUE(LoadUserRights(r));
    EXPECT_TRUE(r.IsFullAccess());
    {
        AUserGroupTable users;
        ASSERT_TRUE(users.Open(0));
        ASSERT_TRUE(users.FindById(r.GetUserId()));
        ASSERT_TRUE(users.LockRow());
        users.m_flags = 1;
        ASSERT_TRUE(users.Post());
    }
    ASSERT_TRUE(LoadUserRights(r));
    EXPECT_TRUE(r.IsAccountDisabled());
    EXPECT_TRUE(r.HasNoAccess());
    ADBFileSet files(path.c_str());
    MString access;
    ASSERT_TRUE(files.GetAccessText(access));
    EXPECT_STREQ(access.GetText(), "No Access");

    // A users-and-groups table that cannot be read: security is on, and nobody gets in.
    std::filesystem::remove(SecurityTablePath(AUserGroupTable::kFileName));
    testsupport::WriteFile(SecurityTablePath(AUserGroupTable::kFileName), "damaged");
    MScriptedPrompt prompt;
    ASSERT_TRUE(LoadUserRights(r));
    EXPECT_TRUE(r.IsSecurityActive());
    EXPECT_TRUE(r.HasNoAccess());
}
