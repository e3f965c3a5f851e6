#include <gtest/gtest.h>

#include <string>

#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

TEST(ResourceData, FindsEntriesByIdAndAnswersNullForMissingOnes) {
    ASSERT_NE(FindResourceString(IDS_PRODUCT_NAME), nullptr);
    EXPECT_EQ(std::string(FindResourceString(IDS_PRODUCT_NAME)), "ORLO Telvan");
    EXPECT_EQ(FindResourceString(-12345), nullptr);
    EXPECT_EQ(FindResourceString(0x7ffffff), nullptr);
}

// Strings whose numbers other tables and settings rely on hold their own texts, and the texts
// that moved out of their way are still found by name.
TEST(ResourceData, NumberedStringsHoldTheirOwnTexts) {
    struct Case {
        int id;
        const char* text;
    } cases[] = {
        {20720, "File: Status"},
        {20721, "File: Preferences"},
        {20722, "Edit: Cut"},
        {20723, "Edit: Copy"},
        {20724, "Edit: Copy Address(es)"},
        {1158, "HKDial"},
        {1159, "Number"},
        {1380, "HKActivate"},
        {IDS_DIALPAD_NUMBER_KEY, "Number"},
        {IDS_KEY_HK_PASTE, "HKPaste"},
        {IDS_MODEM_PORT_DEVICE, "COM%ld: %s"},
        {IDS_MAIL_SEND_FAILED, "The mail program could not be started."},
    };
    for (const Case& c : cases) {
        const char* text = FindResourceString(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
    ASSERT_NE(FindResourceString(IDS_CODE_NOT_STORABLE), nullptr);
    EXPECT_EQ(std::string(FindResourceString(IDS_CODE_NOT_STORABLE)).rfind("This code cannot be saved.", 0), 0u);
}
