// The order text of telephone and user-field type names: names with a comma keep their place,
// every other name is stored exactly as it always was, and any text reads.
#include <gtest/gtest.h>

#include "database/ATypeOrder.h"

namespace {

using Names = std::vector<std::string>;

TEST(TypeOrderTest, NamesWithACommaKeepTheirPlaceAndOthersAreWrittenAsBefore) {
    struct Case {
        Names names;
        const char* text;
    } const cases[] = {
        {{}, ""},
        {{"Office", "Home", "FAX"}, "Office,Home,FAX,"},
        // Quotes and spaces inside a name without a comma are left as they are.
        {{"\"Main\" line", "Car phone"}, "\"Main\" line,Car phone,"},
        {{"Work, night", "Home"}, ",\"Work, night\",Home,"},
        {{"Home", "a,b", "c\"d,e", ","}, "Home,,\"a,b\",,\"c\"\"d,e\",,\",\","},
        // A line break or other control character would end or bend the settings line: the
        // name is quoted and the character written by its code, the text stays on one line.
        {{"Night\nline", "Home"}, ",\"Night\"0Aline\",Home,"},
        {{"CR\r\nLF", "tab\tand \"quote\"", "\x7F"}, ",\"CR\"0D\"0ALF\",,\"tab\"09and \"\"quote\"\"\",,\"\"7F\","},
        {{"bell\a, comma"}, ",\"bell\"07, comma\","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JoinTypeOrder(c.names), c.text);
        EXPECT_EQ(SplitTypeOrder(c.text), c.names);
    }
}

TEST(TypeOrderTest, AnyTextReadsAndWhatIsReadWritesBackTheSame) {
    struct Case {
        const char* text;
        Names names;
    } const cases[] = {
        // Texts as stored by earlier versions and by hand.
        {"Mobile,Home,Boat,Home,", {"Mobile", "Home", "Boat", "Home"}},
        {"Mobile,Home", {"Mobile", "Home"}},
        {",,Home,,", {"Home"}},
        {"\"x\",y,", {"\"x\"", "y"}},
        // A quoted entry that is not closed, or not followed by a comma, reads as plain entries.
        {",\"a,b", {"\"a", "b"}},
        {",\"a\"b,c,", {"\"a\"b", "c"}},
        {",\"\",Home,", {"Home"}},
        {",\"a\"", {"a"}},
        // A code inside a quoted entry stands for a control character only.
        {",\"a\"0Ab\",", {"a\nb"}},
        {",\"a\"41b\",", {"\"a\"41b\""}},
        {",\"a\"0ab\",", {"\"a\"0ab\""}},
        {",\"cut\"0", {"\"cut\"0"}},
        {",", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Names names = SplitTypeOrder(c.text);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(SplitTypeOrder(JoinTypeOrder(names)), names);
    }
}

}  // namespace
