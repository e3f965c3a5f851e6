// The key that pastes into another program's window, told by the window's WM_CLASS bytes as
// the programs set them.
#include <gtest/gtest.h>

#include <string>

#include "exchange/APasteKey.h"

namespace {

APasteKey KeyOf(const std::string& bytes) {
    AWindowClass windowClass;
    ParseWindowClass(bytes, windowClass);
    return PasteKeyFor(windowClass);
}

TEST(PasteKey, TerminalsGetTheirOwnKeyAndOtherProgramsCtrlV) {
    using std::string_literals::operator""s;
    const struct {
        std::string wmClass;
        APasteKey key;
    } cases[] = {
        // xterm and the rxvt family paste PRIMARY with Shift+Insert, whatever the instance is
        // called (xterm -name) or the class (uxterm, xterm -class).
        {"xterm\0XTerm\0"s, APasteKey::kShiftInsert},
        {"uxterm\0UXTerm\0"s, APasteKey::kShiftInsert},
        {"mail\0XTerm\0"s, APasteKey::kShiftInsert},
        {"xterm\0Logs\0"s, APasteKey::kShiftInsert},
        {"urxvt\0URxvt\0"s, APasteKey::kShiftInsert},
        // The desktop terminals paste the clipboard with Ctrl+Shift+V.
        {"gnome-terminal-server\0Gnome-terminal\0"s, APasteKey::kControlShiftV},
        {"konsole\0konsole\0"s, APasteKey::kControlShiftV},
        {"xfce4-terminal\0Xfce4-terminal\0"s, APasteKey::kControlShiftV},
        {"lxterminal\0Lxterminal\0"s, APasteKey::kControlShiftV},
        {"mate-terminal\0Mate-terminal\0"s, APasteKey::kControlShiftV},
        {"terminator\0Terminator\0"s, APasteKey::kControlShiftV},
        {"tilix\0Tilix\0"s, APasteKey::kControlShiftV},
        {"Alacritty\0Alacritty\0"s, APasteKey::kControlShiftV},
        {"kitty\0kitty\0"s, APasteKey::kControlShiftV},
        {"st-256color\0st-256color\0"s, APasteKey::kControlShiftV},
        // The class names the program: a desktop terminal named like xterm is still one.
        {"xterm\0konsole\0"s, APasteKey::kControlShiftV},
        // A terminal of a kind not known here: no key.
        {"myterm\0MyTerm\0"s, APasteKey::kNone},
        {"footerm\0Footerm\0"s, APasteKey::kNone},
        // Everything else pastes with Ctrl+V, so does a window without a class or with one
        // that is cut short or runs on without its zero bytes.
        {"gedit\0Gedit\0"s, APasteKey::kControlV},
        {"orlotvn-cliptool\0orlotvn-cliptool\0"s, APasteKey::kControlV},
        {""s, APasteKey::kControlV},
        {"\0\0"s, APasteKey::kControlV},
        {"mousepad"s, APasteKey::kControlV},
        {"a\0Firefox-esr"s, APasteKey::kControlV},
        // Only the first two names count, and only the first bytes of a long value.
        {"a\0b\0xterm\0"s, APasteKey::kControlV},
        {std::string(kMaxWindowClassBytes, 'x') + "\0XTerm\0"s, APasteKey::kControlV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wmClass);
        EXPECT_EQ(KeyOf(c.wmClass), c.key);
    }
}

TEST(PasteKey, TheTwoNamesAreReadUpToTheirZeroBytes) {
    using std::string_literals::operator""s;
    AWindowClass windowClass;
    ASSERT_TRUE(ParseWindowClass("xterm\0XTerm\0"s, windowClass));
    EXPECT_EQ(windowClass.instance, "xterm");
    EXPECT_EQ(windowClass.name, "XTerm");
    ASSERT_TRUE(ParseWindowClass("\0Konsole"s, windowClass));
    EXPECT_EQ(windowClass.instance, "");
    EXPECT_EQ(windowClass.name, "Konsole");
    EXPECT_FALSE(ParseWindowClass("\0\0"s, windowClass));
    EXPECT_FALSE(ParseWindowClass("", windowClass));
}

}  // namespace
