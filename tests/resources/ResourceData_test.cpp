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
