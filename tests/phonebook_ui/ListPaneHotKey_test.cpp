// The List window's paste hot key on a real X server: registered for the window, a press
// reaches the paste routine after the key's message, and the next List window takes it over.
#include <gtest/gtest.h>

#include "foundation/MHotKey.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MHotKeyX11.h"
#include "phonebook/ui/AListPane.h"
#include "platform/Paths.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace {

constexpr uint32_t kControlL = 0xFFE3, kAltL = 0xFFE9;

TEST(ListPaneHotKey, APressReachesThePasteRoutineAndTheNextListWindowTakesTheKeyOver) {
    xtest::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    MX11HotKeyBackend backend(TheHotKeyManager(), server.Display());
    TheHotKeyManager().SetBackend(&backend);
    theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
    theIniFile.DeleteKey("ORLO Telvan", "HKPaste");  // Ctrl+Alt+P
    const std::string name = FindResourceString(IDS_PASTE_HOTKEY_NAME);
    int pastes = 0;
    AListPane::SetHotkeyPasteRoutine([&](AListPane&) { ++pastes; });
    {
        AListPane first;
        first.RegisterPasteHotkey();
        EXPECT_TRUE(TheHotKeyManager().IsNameRegistered(name)) << TheHotKeyManager().LastError();
    }
    // The window that went gave the name back.
    EXPECT_FALSE(TheHotKeyManager().IsNameRegistered(name));
    AListPane second;
    second.RegisterPasteHotkey();
    ASSERT_TRUE(TheHotKeyManager().IsNameRegistered(name)) << TheHotKeyManager().LastError();
    xtest::Keyboard keyboard(server.Display());
    keyboard.Chord({kControlL, kAltL, 'p'});
    uitest::WaitUntil([&] { return pastes != 0; });
    EXPECT_EQ(pastes, 1);

    // "None" in the preferences: the key is given up.
    theIniFile.WriteString("ORLO Telvan", "HKPaste", "0");
    second.RegisterPasteHotkey();
    EXPECT_FALSE(TheHotKeyManager().IsNameRegistered(name));

    AListPane::SetHotkeyPasteRoutine({});
    TheHotKeyManager().SetBackend(nullptr);
    theIniFile.DeleteKey("ORLO Telvan", "HKPaste");
}

}  // namespace
