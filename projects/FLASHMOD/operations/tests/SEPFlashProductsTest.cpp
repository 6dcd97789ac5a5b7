// The SEP flash product table: the product key with the any-SEP switch on and off, exact key
// matching, the generic product, the record left alone without a row, and when a flash goes on to
// reset its SEP.

#include <gtest/gtest.h>

#include <string>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "FLASHMOD/operations/src/sep/SEPFlashProducts.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using Operations::FlashProductInfo;
using Operations::kGenericSEPKey;

class SEPFlashProducts : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        sep_ = Core::DevicePtr(new Schema::SEP("", false, "sep"));
        root_->ReceiveDevice(sep_);
    }
    void TearDown() override { Operations::WriteSetCapabilityMask::AnySepFlash = true; }
    std::string KeyOf(const char* product) {
        if (product == nullptr)
            sep_->RemoveAttribute(ATTR_NAME_PRODUCT_ID);
        else
            sep_->SetAttributeFromString(ATTR_NAME_PRODUCT_ID, product);
        return Operations::GetSEPFlashProductKey(sep_);
    }

    Core::DevicePtr root_, sep_;
};

TEST_F(SEPFlashProducts, KeysMatchWholeAndTheSwitchMakesOthersGeneric) {
    struct Case {
        const char* name;
        const char* product;  // null: no product identifier
        bool anySep;
        std::string key;
    };
    const Case cases[] = {
        {"a product with a row", "ZK BP-R1        ", false, "ZK BP-R1        "},
        {"unknown, switch on", "ZK UNKNOWN      ", true, kGenericSEPKey},
        {"unknown, switch off", "ZK UNKNOWN      ", false, "ZK UNKNOWN      "},
        {"no product, switch on", nullptr, true, kGenericSEPKey},
        {"no product, switch off", nullptr, false, ""},
        {"trailing blanks differ", "ZK BP-R1", false, "ZK BP-R1"},
        {"letter case differs", "zk bp-r1        ", false, "zk bp-r1        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Operations::WriteSetCapabilityMask::AnySepFlash = c.anySep;
        const std::string key = KeyOf(c.product);
        EXPECT_EQ(c.key, key);
        const bool known = key == kGenericSEPKey || key == "ZK BP-R1        ";
        EXPECT_EQ(known, Operations::FindFlashProduct(key).has_value());
    }
}

TEST_F(SEPFlashProducts, TheGenericProductIsResetRawAndHasNoMinimum) {
    FlashProductInfo info;
    Operations::GetFlashProductInfo(sep_, info);  // no product identifier, switch on
    EXPECT_EQ(239, info.mode);
    EXPECT_EQ(135000u, info.resetWaitMs);
    EXPECT_EQ(255, info.batchOrdering);
    EXPECT_TRUE(Operations::IsSEPRawImageKey(kGenericSEPKey));
    EXPECT_FALSE(Operations::FindSEPMinimumFirmware(kGenericSEPKey).has_value());
    EXPECT_EQ(0.0f, Operations::FindSEPMinimumFirmware("ZK BP-R0        ").value_or(-1));
}

TEST_F(SEPFlashProducts, WithoutARowTheCallersRecordStays) {
    Operations::WriteSetCapabilityMask::AnySepFlash = false;
    KeyOf("ZK UNKNOWN      ");
    FlashProductInfo info{14, 512, 7, 1, 3};
    Operations::GetFlashProductInfo(sep_, info);
    EXPECT_EQ(14, info.mode);
    EXPECT_EQ(512u, info.segmentSize);
    EXPECT_EQ(7u, info.resetWaitMs);
    EXPECT_EQ(1, info.resetAfterFlashError);
    EXPECT_EQ(3, info.batchOrdering);
}

// Only a mode 239 product resets; after a flash error only when its row says so.
TEST(SEPFlashProductReset, FollowsTheModeTheOutcomeAndTheRow) {
    const FlashProductInfo resets{239, 0, 135000, 0, 255};
    const FlashProductInfo resetsOnError{239, 0, 135000, 1, 255};
    const FlashProductInfo mode14{14, 4096, 0, 1, 255};
    EXPECT_TRUE(resets.ShouldResetAfterFlash(ATTR_VALUE_STATUS_SUCCESS));
    EXPECT_FALSE(resets.ShouldResetAfterFlash(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR));
    EXPECT_TRUE(resetsOnError.ShouldResetAfterFlash(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR));
    EXPECT_FALSE(resetsOnError.ShouldResetAfterFlash(ATTR_VALUE_STATUS_FAILURE));
    EXPECT_FALSE(mode14.ShouldResetAfterFlash(ATTR_VALUE_STATUS_SUCCESS));
    EXPECT_TRUE(Operations::IsSEPAddressShiftKey("ZK BP-SHIFT     "));
    EXPECT_TRUE(Operations::IsSEPRediscoverByProductKey("ZK SW-P1        "));
    EXPECT_FALSE(Operations::IsSEPRawImageKey("ZK BP-S12A      ")) << "an S-record product";
}

}  // namespace
