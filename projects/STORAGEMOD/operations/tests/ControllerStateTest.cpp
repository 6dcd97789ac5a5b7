// The controller read's own routines on hand-built firmware data (literal offsets, so a catalogue
// lookup that went astray shows): identify-data tests, cache ratio and cache operations, the
// disabled-configuration status, the state checks and the model identity.

#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FirmwareBuffers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerModelIdentity.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"

namespace {

using namespace Operations;

using buffers::Put;

// Identify data with dwYetMoreControllerFlags (184), dwFixedStructureLength (240),
// dwEvenMoreControllerFlags (268) and dwExtraControllerFlags (286).
IdentifyData Identify(std::uint32_t yetMore, std::uint32_t fixedLength, std::uint32_t evenMore = 0,
                      std::uint32_t extra = 0) {
    IdentifyData identify;
    Put(identify, 184, yetMore, 4);
    Put(identify, 240, fixedLength, 4);
    Put(identify, 268, evenMore, 4);
    Put(identify, 286, extra, 4);
    return identify;
}

// A SENSE_FEATURE buffer holding one page: code, sub-page, wPageLength and data bytes.
FeaturePageData OnePage(std::uint8_t page, std::uint8_t sub, std::uint16_t length,
                        std::initializer_list<std::uint8_t> data) {
    FeaturePageData pages;
    Put(pages, 2, 4 + 4 + length, 2);
    pages.Bytes()[4] = page;
    pages.Bytes()[5] = sub;
    Put(pages, 6, length, 2);
    std::size_t at = 8;
    for (std::uint8_t b : data) pages.Bytes()[at++] = b;
    return pages;
}

Schema::ArrayController NewController() {
    return Schema::ArrayController("", 32, 128, "k");
}

TEST(ControllerReadInputs, LaterIdentifyFieldsCountBeyondTheirOffsetWithBit20) {
    constexpr std::uint32_t kValid = 0x100000;
    struct Case {
        std::uint32_t yetMore, fixed;
        bool evenMore, extra, pages;
    };
    const Case cases[] = {
        {0, 1024, false, false, false},   {kValid, 268, false, false, false},
        {kValid, 269, true, false, true}, {kValid, 286, true, false, true},
        {kValid, 287, true, true, true},  {kValid, 0xFFFFFFFF, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.yetMore) + " " + std::to_string(c.fixed));
        const IdentifyData identify = Identify(c.yetMore, c.fixed, 0x80000000, 0x80);
        EXPECT_EQ(c.evenMore, IdentifyHasEvenMoreControllerFlags(identify));
        EXPECT_EQ(c.extra, IdentifyHasExtraControllerFlags(identify));
        EXPECT_EQ(c.pages, IdentifySupportsFeaturePages(identify));
        EXPECT_EQ(c.extra ? 0x80u : 0u, ExtraControllerFlags(identify));
    }
    EXPECT_FALSE(IdentifySupportsFeaturePages(Identify(kValid, 1024, 0x7FFFFFFF)));
    IdentifyData count;
    count.Bytes()[0] = 0xFF;
    Put(count, 154, 300, 2);
    EXPECT_EQ(300, ConfiguredLogicalDriveCount(count));
    count.Bytes()[0] = 7;
    EXPECT_EQ(7, ConfiguredLogicalDriveCount(count));
}

// CACHE_CONFIG_STATUS: wReadCacheSize 4, wWriteCacheSize 6, wTotalMemorySize 38,
// bMemorySizeShiftFactor 217, bPercentReadCache 224, bPercentWriteCache 225.
CacheRatio Ratio(std::uint16_t read, std::uint16_t write, std::uint16_t total, std::uint8_t shift,
                 std::uint8_t readPercent = 0, std::uint8_t writePercent = 0) {
    CacheConfigStatusData status;
    Put(status, 4, read, 2);
    Put(status, 6, write, 2);
    Put(status, 38, total, 2);
    status.Bytes()[217] = shift;
    status.Bytes()[224] = readPercent;
    status.Bytes()[225] = writePercent;
    return ComputeCacheRatio(status);
}

TEST(ControllerState, CacheRatioFromPercentagesOrSizesRoundedToFives) {
    struct Case {
        CacheRatio ratio;
        int read, write;
    };
    const Case cases[] = {
        {Ratio(1, 1, 1, 0, 25, 75), 25, 75},  // the percentages, no division
        {Ratio(33, 67, 100, 0), 35, 65},
        {Ratio(32, 68, 100, 0), 30, 70},
        {Ratio(31, 69, 100, 0), 30, 70},
        {Ratio(34, 66, 100, 0), 35, 65},
        {Ratio(0, 0, 100, 0), 100, 0},
        {Ratio(1, 1, 4, 33), 25, 25},  // the shift counts modulo 32
        {Ratio(1, 3, 4, 31), 50, 50},  // in 32 bits: 2^31, 3 x 2^31 cut to 2^31, a total cut to 0
        {Ratio(1, 3, 0, 0), 25, 75},   // a total of 0: the sizes stand for the whole
        {Ratio(0, 0, 0, 0), 100, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].read, cases[i].ratio.readPercent);
        EXPECT_EQ(cases[i].write, cases[i].ratio.writePercent);
    }
    EXPECT_EQ(255, RoundToMultipleOfFive(253));
    EXPECT_EQ(255, RoundToMultipleOfFive(254));
    EXPECT_EQ(250, RoundToMultipleOfFive(252));
}

TEST(ControllerState, CacheOperationsFromThePageTheExtraFlagsOrTheBoard) {
    CacheConfigStatusData board;
    board.Bytes()[210] = 1;
    const CacheConfigStatusData noBoard;
    const FeaturePageData none;
    const IdentifyData plain = Identify(0, 1024);
    const IdentifyData extra = Identify(0x100000, 1024, 0, 0x80);
    EXPECT_TRUE(SupportsCacheOperations(plain, noBoard, OnePage(1, 1, 1, {0x04}), true));
    EXPECT_FALSE(SupportsCacheOperations(plain, board, OnePage(1, 1, 0, {0x04}), true));
    EXPECT_FALSE(SupportsCacheOperations(plain, board, none, true)) << "no page, nothing else";
    EXPECT_FALSE(SupportsCacheOperations(extra, board, none, false));
    EXPECT_TRUE(SupportsCacheOperations(Identify(0x100000, 1024), noBoard, none, false));
    EXPECT_TRUE(SupportsCacheOperations(plain, board, none, false));
    EXPECT_FALSE(SupportsCacheOperations(plain, noBoard, none, false));
}

TEST(ControllerState, DisabledConfigStatusTakesTheLastMatch) {
    struct Case {
        std::uint8_t swapped, moreSwapped;
        std::uint16_t yetMoreSwapped;
        const char* status;
    };
    const Case cases[] = {
        {0, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK},
        {0x04, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG},
        {0x24, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED},
        {0xC0, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED},
        {0x80, 0, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE},
        {0x20, 0x08, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID},
        {0, 0x50, 0, ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED},
        {0, 0x40, 0x3000,
         ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNFLUSHABLE_CACHE_FROM_LOCKED_SED},
        {0, 0, 0x2000, ATTR_VALUE_CONTROLLER_DISABLED_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        IdentifyData identify;
        identify.Bytes()[30] = c.swapped;
        identify.Bytes()[114] = c.moreSwapped;
        Put(identify, 234, c.yetMoreSwapped, 2);
        Schema::ArrayController controller = NewController();
        PublishDisabledConfigStatus(controller, identify);
        EXPECT_EQ(c.status,
                  controller.GetAttributeString(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS));
    }
}

TEST(ControllerState, StateChecksMarkTheControllerLastMarkWinning) {
    Schema::ArrayController controller = NewController();
    controller.SetAttributeFromString(ATTR_NAME_FIRMWARE_VERSION, "2.04");
    CheckFirmwareAndName(controller, "ATTR_VALUE_CONTROLLER_NAME_VORTANE_002");
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_VORTANE_204_FIRMWARE_NEEDS_UPGRADE,
              controller.GetAttributeString(ATTR_NAME_CONTROLLER_STATE));
    ResetControllerState(controller);
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, controller.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_CONTROLLER_STATE));

    controller.SetAttributeFromString(ATTR_NAME_FIRMWARE_VERSION, "2.040");
    CheckFirmwareAndName(controller, "ATTR_VALUE_CONTROLLER_NAME_VORTANE_002");
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_CONTROLLER_STATE)) << "exactly 2.04";
    CheckFirmwareAndName(controller, ATTR_VALUE_CONTROLLER_NAME_GENERIC);
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_RECOGNIZED,
              controller.GetAttributeString(ATTR_NAME_CONTROLLER_STATE));
    // The dirty-cache bit counts whatever the structure length says.
    CheckDirtyCache(controller, Identify(0, 0, 0, 0x10000000));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_DIRTY_CACHE_NEEDS_FIRMWARE_DOWNGRADE,
              controller.GetAttributeString(ATTR_NAME_CONTROLLER_STATE));
    CheckZmrMode(controller, Identify(0x100000, 268, 0x100));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_DIRTY_CACHE_NEEDS_FIRMWARE_DOWNGRADE,
              controller.GetAttributeString(ATTR_NAME_CONTROLLER_STATE))
        << "no ZMR bit without the even-more flags";
    CheckZmrMode(controller, Identify(0x100000, 269, 0x100));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE,
              controller.GetAttributeString(ATTR_NAME_CONTROLLER_STATE));
    EXPECT_EQ(ATTR_VALUE_STATUS_NOT_OK, controller.GetAttributeString(ATTR_NAME_STATUS));
}

TEST(ControllerState, MemoryTypesKeepAllTheirBytesAndNeedTheirSupport) {
    IdentifyData identify;
    std::memcpy(identify.Bytes() + 565, "NAND-X", 6);
    identify.Bytes()[556] = 3;
    Schema::ArrayController controller = NewController();
    PublishHardwareRevisionAndMemoryTypes(controller, identify);
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_NAND_TYPE));
    controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_SUPPORTS_NAND_FIELD,
                                      "ATTR_VALUE_CONTROLLER_SUPPORTS_NAND_FIELD_TRUE");
    controller.SetAttributeFromString(
        ATTR_NAME_CONTROLLER_SUPPORTS_MARKETING_REV_MINOR_FIELD,
        "ATTR_VALUE_CONTROLLER_SUPPORTS_MARKETING_REV_MINOR_FIELD_TRUE");
    PublishHardwareRevisionAndMemoryTypes(controller, identify);
    EXPECT_EQ(std::string("NAND-X") + std::string(26, '\0'),
              controller.GetAttributeString(ATTR_NAME_NAND_TYPE));
    EXPECT_EQ("3", controller.GetAttributeString(ATTR_NAME_HARDWARE_REVISION_MINOR));
    EXPECT_FALSE(controller.HasAttribute(ATTR_NAME_NOR_TYPE));
    EXPECT_EQ(0x2000000u, GetMinSSDCacheSize(Common::shared_ptr<Core::Device>()));
}

TEST(ControllerModelIdentity, MarketingNameFromTheTableOrTheIds) {
    EXPECT_EQ(84u, ControllerModels::MarketingNameCount());
    struct Case {
        const char* name;  // null: no controller name
        const char *vendor, *family, *product;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "V", "F", "P", "Quorvex"},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_001", "V", "F", "P", "Quorvex RA-501i"},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_008", nullptr, nullptr, nullptr, "Quorvex RA-608i"},
        {ATTR_VALUE_CONTROLLER_NAME_GENERIC_PERVAN, "V", nullptr, nullptr, ""},
        {"ATTR_VALUE_CONTROLLER_NAME_NEW", " V ", " F", "P  ", "V F P"},
        {"ATTR_VALUE_CONTROLLER_NAME_NEW", nullptr, nullptr, "P", "Quorvex P"},
        {"ATTR_VALUE_CONTROLLER_NAME_NEW", nullptr, nullptr, nullptr, "Quorvex"},
        {"ATTR_VALUE_CONTROLLER_NAME_NEW", "  ", "", "", "Quorvex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(none)") + " " + c.expected);
        Schema::ArrayController controller = NewController();
        if (c.name) controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME, c.name);
        if (c.vendor) controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_VENDOR_ID, c.vendor);
        if (c.family) controller.SetAttributeFromString(ATTR_NAME_FAMILY_ID, c.family);
        if (c.product)
            controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_PRODUCT_ID, c.product);
        EXPECT_EQ(c.expected, LookupMarketingName(controller));
        PublishMarketingName(controller);
        EXPECT_EQ(*c.expected != '\0', controller.HasAttribute(ATTR_NAME_MARKETING_NAME));
    }
}

TEST(ControllerModelIdentity, AdapterTypeByFamilyAndHostBusAdapterModels) {
    struct Case {
        const char* name;
        const char* family;
        const char* type;
    };
    const Case cases[] = {
        {"", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN,
         ATTR_VALUE_ADAPTER_TYPE_GENERIC_ARRAY_CONTROLLER},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_001", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
         ATTR_VALUE_ADAPTER_TYPE_QUORVEX},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_120", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
         ATTR_VALUE_ADAPTER_TYPE_DRAVEL},
        {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_120", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN,
         ATTR_VALUE_ADAPTER_TYPE_QUORVEX},
        {"ATTR_VALUE_CONTROLLER_NAME_PORTELL_020", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
         ATTR_VALUE_ADAPTER_TYPE_DRAVEL},
        {"ATTR_VALUE_CONTROLLER_NAME_DOSKER_001", ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER,
         ATTR_VALUE_ADAPTER_TYPE_QUORVEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.family);
        Schema::ArrayController controller = NewController();
        PublishAdapterType(controller, c.name, c.family);
        EXPECT_EQ(c.type, controller.GetAttributeString(ATTR_NAME_ADAPTER_TYPE));
    }
}

TEST(ControllerModelIdentity, RequeryWithoutPagesForGrellAndTheNamedModel) {
    for (const char* name :
         {"ATTR_VALUE_CONTROLLER_NAME_GRELL_004", ControllerModels::kRequeryModel,
          "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001"}) {
        SCOPED_TRACE(name);
        Schema::ArrayController controller = NewController();
        controller.SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME, name);
        PublishRequeryCommandSupport(controller, IdentifyData(), FeaturePageData(), false);
        EXPECT_EQ(std::string(name) != "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001",
                  controller.IsAttributeTrue(ATTR_NAME_REQUERY_COMMAND_SUPPORTED));
    }
}

}  // namespace
