/*
 * Exercises hot keys from the packed stored value to the delivered press. The manager registers a
 * named combination for an owner, asks the backend to grab it, and later matches a press by id and
 * keys before calling the owner's callback. A table-based backend stands in for the window system
 * and counts opens and closes, which shows when the manager holds a session. The remaining tests
 * cover the conversions between packed values, key symbols, readable names and the controls of a
 * key box.
 */
#include "foundation/MHotKey.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A backend that grabs in a table; combinations in `taken` belong to another program.
class FakeBackend : public MHotKeyBackend {
public:
    bool available = true;
    // Successful opens only: a refused Open returns before counting.
    int opens = 0, closes = 0;
    // Pairs of modifiers and virtual key, in the order Grab looks them up.
    std::set<std::pair<uint32_t, uint32_t>> taken;
    std::vector<std::pair<uint16_t, MHotKeyCombo>> grabs;

    bool Open(std::string& why) override {
        if (!available) {
            why = "no X11 here";
            return false;
        }
        ++opens;
        return true;
    }
    void Close() override { ++closes; }
    // A refusal leaves the reason text untouched, so a test that expects a reason afterwards
    // relies on the manager to supply one.
    bool Grab(uint16_t id, const MHotKeyCombo& c, std::string&) override {
        if (taken.count({c.modifiers, c.virtualKey})) return false;
        grabs.push_back({id, c});
        return true;
    }
    // Matches by id alone and ignores an unknown id. It returns right after the erase, which
    // invalidates the iterator.
    void Ungrab(uint16_t id, const MHotKeyCombo&) override {
        for (auto it = grabs.begin(); it != grabs.end(); ++it)
            if (it->first == id) {
                grabs.erase(it);
                return;
            }
    }
};

constexpr uint32_t kCtrlAltD = 0x10050044;  // as stored: bit 28 set
constexpr uint32_t kCtrlShiftA = 0x00030041;

class HotKeyTest : public testing::Test {
protected:
    HotKeyTest() { manager.SetBackend(&backend); }
    // Makes a callback that logs the message and its first parameter. Returning false tells the
    // manager that the target is gone. The log and the alive flag are not copied, and the manager
    // outlives a test's locals, so no press may be delivered after the test body ends.
    MHotKeyDeliver Into(std::vector<uint32_t>& log, bool* alive = nullptr) {
        return [&log, alive](uint32_t m, uint32_t w, uint32_t) {
            if (alive && !*alive) return false;
            log.push_back(m);
            log.push_back(w);
            return true;
        };
    }
    // Declared before the manager, so it is destroyed after it and the manager's pointer stays
    // valid throughout.
    FakeBackend backend;
    MHotKeyManager manager;
    // Only the addresses matter: they serve as owner identities.
    int frame = 0, list = 0;
};

TEST(HotKeyValue, PackedValuesGiveModifiersAndKey) {
    // The low word is the key; bit 16 means Ctrl, bit 17 Shift and bit 18 Alt. 0x00030041
    // therefore has bits 16 and 17 set and key 0x41. Bit 28 does not change the result, as the two
    // Alt values below show.
    EXPECT_EQ(UnpackHotKey(kCtrlShiftA), (MHotKeyCombo{MOD_CONTROL | MOD_SHIFT, 0x41}));
    EXPECT_EQ(UnpackHotKey(0x00040041), (MHotKeyCombo{MOD_ALT, 0x41}));
    EXPECT_EQ(UnpackHotKey(0x10040041), (MHotKeyCombo{MOD_ALT, 0x41}));
    EXPECT_EQ(UnpackHotKey(kCtrlAltD), (MHotKeyCombo{MOD_CONTROL | MOD_ALT, 0x44}));
}

TEST(HotKeyValue, VirtualKeysMapToKeySymbolsThroughTheTable) {
    // Letters map to the lower-case symbol, 0x41 to 0x61, while digits keep their code.
    EXPECT_EQ(VirtualKeyToKeysym('A'), 0x61u);
    EXPECT_EQ(VirtualKeyToKeysym('7'), 0x37u);
    EXPECT_EQ(VirtualKeyToKeysym(0x70), 0xFFBEu);  // F1
    EXPECT_EQ(VirtualKeyToKeysym(0x87), 0xFFD5u);  // F24
    EXPECT_EQ(VirtualKeyToKeysym(0x0D), 0xFF0Du);
    // Every key of the name table but "None" has a symbol.
    for (int i = 1; i < kKeyNameCount; ++i) EXPECT_NE(VirtualKeyToKeysym(KeyNameTableKey(i)), 0u) << i;
    // Codes of punctuation are other keys' codes: no symbol.
    EXPECT_EQ(VirtualKeyToKeysym(0x2C), 0u);
    EXPECT_EQ(VirtualKeyToKeysym(0x2E), 0u);
    EXPECT_EQ(VirtualKeyToKeysym(0xBA), 0u);
}

TEST_F(HotKeyTest, PressGoesToTheOwnerOfTheRegistration) {
    std::vector<uint32_t> frameLog, listLog;
    ASSERT_TRUE(manager.AddHotKey(&frame, Into(frameLog), 0x111, 1234, 0, kCtrlAltD, "ORLOTVN_DIAL"));
    ASSERT_TRUE(manager.AddHotKey(&list, Into(listLog), 0x111, 5678, 0, kCtrlShiftA, "ORLOTVN_PASTE"));
    ASSERT_EQ(backend.grabs.size(), 2u);
    EXPECT_NE(backend.grabs[0].first, backend.grabs[1].first);

    uint16_t pasteId = manager.GetAt(1)->Atom();
    EXPECT_TRUE(manager.OnHotKey(pasteId, UnpackHotKey(kCtrlShiftA)));
    EXPECT_FALSE(manager.OnHotKey(pasteId, UnpackHotKey(kCtrlAltD)));  // id and keys must agree
    EXPECT_EQ(listLog, (std::vector<uint32_t>{0x111, 5678}));
    EXPECT_TRUE(frameLog.empty());
}

TEST_F(HotKeyTest, ANameIsRegisteredOnceAndTheFailureIsReported) {
    std::vector<uint32_t> log;
    ASSERT_TRUE(manager.AddHotKey(&frame, Into(log), 0x111, 1, 0, kCtrlAltD, "ORLOTVN_DIAL"));
    // The name alone decides: a different owner and different keys do not help.
    EXPECT_FALSE(manager.AddHotKey(&list, Into(log), 0x111, 2, 0, kCtrlShiftA, "ORLOTVN_DIAL"));
    EXPECT_FALSE(manager.LastError().empty());
    EXPECT_EQ(manager.GetCount(), 1);
    // The first keeps working.
    EXPECT_TRUE(manager.OnHotKey(manager.GetAt(0)->Atom(), UnpackHotKey(kCtrlAltD)));
    EXPECT_EQ(log, (std::vector<uint32_t>{0x111, 1}));
}

TEST_F(HotKeyTest, RefusedCombinationsAndMissingSessionFailWithAReason) {
    std::vector<uint32_t> log;
    backend.taken.insert({MOD_CONTROL | MOD_SHIFT, 0x41});
    EXPECT_FALSE(manager.AddHotKey(&frame, Into(log), 0x111, 1, 0, kCtrlShiftA, "A"));
    EXPECT_FALSE(manager.LastError().empty());
    EXPECT_FALSE(manager.IsNameRegistered("A"));  // the name is free again
    // Ctrl is set but the low word is 0, so there is no key to grab.
    EXPECT_FALSE(manager.AddHotKey(&frame, Into(log), 0x111, 1, 0, 0x00010000, "NOKEY"));

    MHotKeyManager other;
    FakeBackend none;
    none.available = false;
    other.SetBackend(&none);
    EXPECT_FALSE(other.AddHotKey(&frame, Into(log), 0x111, 1, 0, kCtrlAltD, "D"));
    EXPECT_EQ(other.LastError(), "no X11 here");
    // Without any backend the manager has to give a reason of its own.
    MHotKeyManager bare;
    EXPECT_FALSE(bare.AddHotKey(&frame, Into(log), 0x111, 1, 0, kCtrlAltD, "D"));
    EXPECT_FALSE(bare.LastError().empty());
}

TEST_F(HotKeyTest, RemovingTheLastRegistrationClosesTheBackendAndTheNextOpensItAgain) {
    std::vector<uint32_t> log;
    manager.AddHotKey(&frame, Into(log), 0x111, 1, 0, kCtrlAltD, "D");
    manager.AddHotKey(&frame, Into(log), 0x111, 2, 0, kCtrlShiftA, "A");
    manager.AddHotKey(&list, Into(log), 0x111, 3, 0, kCtrlShiftA, "A2");
    // Three registrations share one open session.
    EXPECT_EQ(backend.opens, 1);
    // Removal needs both owner and keys to match. The list's "A2" uses the same combination and
    // stays, so the count goes from 3 to 2.
    manager.RemoveHotKey(&frame, kCtrlShiftA);
    EXPECT_EQ(manager.GetCount(), 2);
    EXPECT_FALSE(manager.IsNameRegistered("A"));
    manager.RemoveWindowHotKeys(&frame);
    // The list still has a registration, which keeps the backend open.
    EXPECT_EQ(backend.closes, 0);
    manager.RemoveWindowHotKeys(&list);
    EXPECT_EQ(backend.closes, 1);
    EXPECT_TRUE(backend.grabs.empty());
    EXPECT_TRUE(manager.AddHotKey(&frame, Into(log), 0x111, 1, 0, kCtrlAltD, "D"));
    EXPECT_EQ(backend.opens, 2);
}

TEST_F(HotKeyTest, APressForAGoneTargetDropsTheRegistrationAndFreesTheName) {
    std::vector<uint32_t> log;
    bool alive = true;
    manager.AddHotKey(&frame, Into(log, &alive), 0x111, 1, 0, kCtrlAltD, "D");
    alive = false;
    // The press counts as handled although the callback refused it; that refusal is what removes
    // the registration.
    EXPECT_TRUE(manager.OnHotKey(manager.GetAt(0)->Atom(), UnpackHotKey(kCtrlAltD)));
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_TRUE(backend.grabs.empty());
    EXPECT_EQ(backend.closes, 0);  // the backend stays open
    EXPECT_TRUE(manager.AddHotKey(&list, Into(log), 0x111, 1, 0, kCtrlAltD, "D"));

    // Ending the session drops the registrations but, unlike removing the last one by its window,
    // does not close the backend.
    manager.OnEndSession();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_EQ(backend.closes, 0);
}

TEST(HotKeyValue, NamesAPersonReads) {
    // A key without a name is shown as its decimal code, 0x9F as "#159". Modifiers without a key
    // give an empty name.
    const std::pair<uint32_t, const char*> cases[] = {
        {kCtrlAltD, "Ctrl+Alt+D"}, {0x10030074, "Ctrl+Shift+F5"}, {0x00040031, "Alt+1"},
        {0x00010026, "Ctrl+Up"},   {0x0001009F, "Ctrl+#159"},     {0x10050000, ""}, {0, ""},
    };
    for (auto [packed, name] : cases) EXPECT_EQ(HotKeyDisplayName(packed), name) << std::hex << packed;
}

TEST_F(HotKeyTest, AFailedNameKeepsItsReasonUntilItRegistersAndAvailabilityLeavesNothingOpen) {
    backend.taken.insert({MOD_CONTROL | MOD_ALT, 'D'});
    // A null callback is enough here, since no press is delivered.
    EXPECT_FALSE(manager.AddHotKey(&frame, nullptr, 0x111, 1240, 0, kCtrlAltD, "Dial"));
    EXPECT_FALSE(manager.FailureFor("Dial").empty());
    EXPECT_TRUE(manager.FailureFor("Other").empty());
    EXPECT_TRUE(manager.AddHotKey(&frame, nullptr, 0x111, 1240, 0, kCtrlShiftA, "Dial"));
    EXPECT_TRUE(manager.FailureFor("Dial").empty());
    manager.RemoveWindowHotKeys(&frame);

    std::string why;
    // Read after the removal above, which closes the backend itself. The availability check then
    // opens and closes it once more, hence the count plus one.
    int closesBefore = backend.closes;
    EXPECT_TRUE(manager.IsAvailable(why));
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_EQ(backend.closes, closesBefore + 1);
    backend.available = false;
    EXPECT_FALSE(manager.IsAvailable(why));
    EXPECT_EQ(why, "no X11 here");
}

TEST(HotKeyControls, ReadAndShowTheControls) {
    // Index 20 is "F5"; a one-character text wins over the selection.
    EXPECT_EQ(ReadHotkeyValue("f", -1, true, false, false, false), 0x00010046u);
    EXPECT_EQ(ReadHotkeyValue("F5", 20, false, false, false, false), 0x74u);
    // Shift and Alt set bits 17 and 18, giving 0x0006 above the key code 0x37. The text "7"
    // overrides the selected "F5".
    EXPECT_EQ(ReadHotkeyValue("7", 20, false, true, true, false), 0x00060037u);
    EXPECT_EQ(ReadHotkeyValue("", -1, true, true, true, true), 0u);
    EXPECT_EQ(ReadHotkeyValue("None", 0, true, false, false, false), 0u);
    // Punctuation names no key (its code is another key's code).
    EXPECT_EQ(ReadHotkeyValue(",", 20, true, false, false, false), 0u);
    EXPECT_EQ(ReadHotkeyValue(".", -1, true, false, false, false), 0u);

    // What a key box may hold when the page is saved: a text that names no key is refused,
    // never stored as "no hot key".
    struct Named {
        const char* text;
        bool namesKey;
        int tableIndex;  // FindKeyNameText
    };
    // Empty text is allowed and means no hot key. Single letters and digits name a key without
    // being in the table, so their index is -1. Case is ignored, but a trailing blank spoils the
    // match.
    const Named named[] = {
        {"", true, -1},          {"f", true, -1},         {"7", true, -1},        {"None", true, 0},
        {"F5", true, 20},        {"f5", true, 20},        {"page down", true, 10}, {"Page Dow", false, -1},
        {"fg", false, -1},       {"F25", false, -1},      {",", false, -1},       {" ", false, -1},
        {"\xC3\xA9", false, -1}, {"Backspace ", false, -1},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(HotkeyTextNamesKey(n.text), n.namesKey);
        EXPECT_EQ(FindKeyNameText(n.text), n.tableIndex);
    }

    MHotKeyView v = ShowHotkeyValue(0x00050070);
    EXPECT_TRUE(v.control);
    EXPECT_TRUE(v.alt);
    EXPECT_FALSE(v.shift);
    EXPECT_EQ(v.selectedIndex, 16);  // "F1"
    EXPECT_EQ(KeyNameTableKey(v.selectedIndex), 0x70u);
    v = ShowHotkeyValue(0x10010044);
    // "D" is not in the name table, so it goes to the edit text and nothing is selected.
    EXPECT_EQ(v.selectedIndex, -1);
    EXPECT_EQ(v.editText, "D");
    EXPECT_TRUE(v.extra);
}

}  // namespace
