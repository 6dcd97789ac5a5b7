/*
 * Checks three functions that derive texts from device attributes: a capacity in blocks, a hint at
 * where a drive sits, and an enclosure's model name. The first two tests walk a table, build a new
 * drive for each row and leave an attribute unset where the row has no value, so a missing
 * attribute is tested apart from an odd one. The enclosure tests need a device tree, because the
 * name can depend on devices above the enclosure. Their fixture builds root, controller and
 * enclosure, and keeps one root for the whole test.
 */
#include "STORAGEMOD/schema/src/drive/DriveIdentityHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "FakeAdapter.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"

namespace {

using schematest::AddAdapter;

// One drive as its attributes describe it. The difference between nullopt and an unusable text
// matters: without total blocks the result is empty, while a count of "abc" is taken as 0 and
// gives "10".
struct CapacityCase {
    const char* name;
    std::optional<std::string> totalBlocks;
    std::optional<std::string> blockSize;
    std::string expected;
};

TEST(MarketingCapacityText, TableRowsWinAndOtherCountsAreRoundedTheMarketingWay) {
    // Outside the table, the byte count is written in powers of 1000, cut to one decimal, and that
    // number is taken in powers of 1024 instead. For 3200000000 blocks of 512: 1.6384 x 1000^4 is
    // cut to 1.6, and 1.6 x 1024^4 / 512 truncates to 3435973836. The last digit is then raised to
    // the next ten, giving 3435973840. A value already ending in 0 gains a full 10, so a count of
    // 0 gives 10. The saturated row expects the largest multiple of ten that fits 64 bits, as 2^64
    // - 1 ends in 5 and the next ten would overflow.
    const CapacityCase cases[] = {
        {"table row, block size ignored", "1953525168", "4096", "2147483648"},
        {"table row without block size", "7814037168", std::nullopt, "8589934592"},
        {"1.6 x 1000^4 bytes: truncated value ends in 6, gains 4", "3200000000", "512",
         "3435973840"},
        {"2.5 x 1000^4 bytes: truncated value ends in 0, gains 10", "4882812500", "512",
         "5368709130"},
        {"no block size: 512", "3200000000", std::nullopt, "3435973840"},
        {"4096-byte blocks", "400000000", "4096", "429496730"},
        {"3.9999994: the digits are cut, not rounded", "3999999400000", "1", "4288095348330"},
        {"below 1000 bytes: no division", "1", "512", "10"},
        {"capacity read failed", "0", "512", "10"},
        {"one million blocks", "1000000", "512", "1048580"},
        {"no total blocks", std::nullopt, "512", ""},
        {"not a number reads as 0", "abc", "512", "10"},
        // Device-supplied texts that are no usable count or size.
        {"negative count reads as 0", "-5", "512", "10"},
        {"infinite count reads as 0", "1e400", "512", "10"},
        {"block size 0 reads as 512", "3200000000", "0", "3435973840"},
        {"block size 65536 wraps to 0, reads as 512", "3200000000", "65536", "3435973840"},
        {"beyond 64 bits saturates", "1e300", "512", "18446744073709551610"},
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so a block size set by one row cannot stand in for the one
        // missing in the next.
        Core::AttributeSource drive;
        if (c.totalBlocks)
            drive.SetAttribute(ATTR_NAME_TOTAL_BLOCKS, Core::AttributeValue(*c.totalBlocks));
        if (c.blockSize)
            drive.SetAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue(*c.blockSize));
        EXPECT_EQ(c.expected, MarketingCapacityText(drive));
    }
}

// A hint needs all of these at once: the one controller name, box "0", and bay "6" or "7",
// compared as text.
TEST(DriveLocationHint, OnlyBoxZeroBaysSixAndSevenOfOneModelHaveAHint) {
    struct Case {
        const char* name;
        const char* controllerName;
        std::optional<std::string> box, bay;
        const char* expected;
    };
    // After the two rows with a hint, each row differs from one of them in a single condition, so
    // a failure points at the condition that was not checked.
    const Case cases[] = {
        {"bay 6", ATTR_VALUE_CONTROLLER_NAME_VARNEL, "0", "6",
         ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY},
        {"bay 7", ATTR_VALUE_CONTROLLER_NAME_VARNEL, "0", "7",
         ATTR_VALUE_LOCATION_HINT_CLOSEST_TO_MEMORY},
        {"bay 5", ATTR_VALUE_CONTROLLER_NAME_VARNEL, "0", "5", ATTR_VALUE_LOCATION_HINT_NONE},
        {"bay text 06 is not bay 6", ATTR_VALUE_CONTROLLER_NAME_VARNEL, "0", "06",
         ATTR_VALUE_LOCATION_HINT_NONE},
        {"box 1", ATTR_VALUE_CONTROLLER_NAME_VARNEL, "1", "6", ATTR_VALUE_LOCATION_HINT_NONE},
        {"no box", ATTR_VALUE_CONTROLLER_NAME_VARNEL, std::nullopt, "6",
         ATTR_VALUE_LOCATION_HINT_NONE},
        {"no bay", ATTR_VALUE_CONTROLLER_NAME_VARNEL, "0", std::nullopt,
         ATTR_VALUE_LOCATION_HINT_NONE},
        {"another model", "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001", "0", "6",
         ATTR_VALUE_LOCATION_HINT_NONE},
        {"controller without a name", nullptr, "0", "7", ATTR_VALUE_LOCATION_HINT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Common::shared_ptr<Core::Device> controller(
            new schematest::FakeAdapter(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", "1"));
        // nullptr leaves the attribute unset, which tests a controller without a name rather than
        // one with an empty name.
        if (c.controllerName)
            controller->SetAttribute(ATTR_NAME_CONTROLLER_NAME,
                                     Core::AttributeValue(c.controllerName));
        Core::AttributeSource drive;
        if (c.box) drive.SetAttribute(ATTR_NAME_BOX, Core::AttributeValue(*c.box));
        if (c.bay) drive.SetAttribute(ATTR_NAME_BAY, Core::AttributeValue(*c.bay));
        EXPECT_EQ(c.expected, DriveLocationHint(controller, drive));
    }
    // Box 0 and bay 6 would earn a hint, so only the null controller can be the reason for none
    // here.
    Core::AttributeSource drive;
    drive.SetAttribute(ATTR_NAME_BOX, Core::AttributeValue("0"));
    drive.SetAttribute(ATTR_NAME_BAY, Core::AttributeValue("6"));
    EXPECT_EQ(ATTR_VALUE_LOCATION_HINT_NONE,
              DriveLocationHint(Common::shared_ptr<Core::Device>(), drive));
}

class EnclosureModelNameTest : public ::testing::Test {
protected:
    // root -> controller (name, family) -> enclosure (product id).
    Common::shared_ptr<Core::Device> Enclosure(const std::optional<std::string>& productId,
                                               const char* family, bool namedController = true) {
        // Each call adds another controller under the same root; the rising count gives each its
        // own last argument.
        controller_ =
            AddAdapter(root_, ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "AC", std::to_string(++count_));
        if (namedController)
            controller_->SetAttribute(ATTR_NAME_CONTROLLER_NAME,
                                      Core::AttributeValue("ATTR_VALUE_CONTROLLER_NAME_X"));
        if (family)
            controller_->SetAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                      Core::AttributeValue(family));
        auto enclosure = AddAdapter(controller_, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "SE", "1");
        if (productId)
            enclosure->SetAttribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue(*productId));
        return enclosure;
    }

    // Shared by the calls within one test only: the framework builds a new fixture for each test,
    // so attributes set on the root do not carry over.
    Common::shared_ptr<Core::Device> root_ = Schema::ModRoot::Create();
    Common::shared_ptr<Core::Device> controller_;
    int count_ = 0;
};

TEST_F(EnclosureModelNameTest, TableProductsTakeTheirNamesOthersKeepTheirIds) {
    const char* skeldor = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR;
    struct Case {
        const char* name;
        std::optional<std::string> productId;
        const char* family;
        std::string expected;
    };
    // The ids in the table are padded with blanks to 16 characters. "QE25 SFF 2U B" has 13, so
    // without its three blanks it misses the table and comes back unchanged. The "QDI" and "QDE"
    // drawers also need the right controller family, while the other table rows match with no
    // family set.
    const Case cases[] = {
        {"no product id", std::nullopt, skeldor, ""},
        {"table row", "QE25 SFF 2U B   ", nullptr, "QVX-ENC-2U25"},
        {"table row of a switch", "QSW 12G SAS SW  ", nullptr, "QVX-SAS-SWITCH"},
        {"table rows compare whole ids, blanks included", "QE25 SFF 2U B", nullptr,
         "QE25 SFF 2U B"},
        {"unknown product keeps its id", "OTHER ENCLOSURE ", nullptr, "OTHER ENCLOSURE "},
        {"drawer row without the family test", "ZKT-DRW-E 4U60  ", nullptr, "QVX-EDRAWER"},
        {"internal drawer on the external-array family", "QDI 5U84 A      ", skeldor,
         "QVX-IDRAWER"},
        {"external drawer on the external-array family", "QDE 2U24 B      ", skeldor,
         "QVX-EDRAWER"},
        {"drawer on another family keeps its id", "QDE 2U24 B      ",
         "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN", "QDE 2U24 B      "},
        {"drawer on a controller without family keeps its id", "QDI 5U84 A      ", nullptr,
         "QDI 5U84 A      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, EnclosureModelName(Enclosure(c.productId, c.family)));
    }
    EXPECT_EQ("", EnclosureModelName(Common::shared_ptr<Core::Device>()));
}

TEST_F(EnclosureModelNameTest, TheNearestNamedDeviceOrElseTheTopDecidesTheFamily) {
    // The walk starts with the device itself.
    auto self = Enclosure("QDI 5U84 A      ", nullptr);
    // The controller above is named but has no family. A walk that began there would keep the
    // product id, so the drawer name proves that the enclosure itself is looked at first.
    self->SetAttribute(ATTR_NAME_CONTROLLER_NAME,
                       Core::AttributeValue("ATTR_VALUE_CONTROLLER_NAME_X"));
    self->SetAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                       Core::AttributeValue(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR));
    EXPECT_EQ("QVX-IDRAWER", EnclosureModelName(self));

    // A named controller of another family is nearer than the external-array family above it.
    root_->SetAttribute(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                        Core::AttributeValue(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QBX_SKELDOR));
    root_->SetAttribute(ATTR_NAME_CONTROLLER_NAME,
                        Core::AttributeValue("ATTR_VALUE_CONTROLLER_NAME_Y"));
    // The root now has a name and the matching family, so a walk that went past the controller
    // would answer "QVX-EDRAWER".
    EXPECT_EQ("QDE 2U24 B      ",
              EnclosureModelName(
                  Enclosure("QDE 2U24 B      ", "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN")));

    // Nobody named: the topmost device's family decides.
    root_->RemoveAttribute(ATTR_NAME_CONTROLLER_NAME);
    // The root's name has to be gone first: with it, the root would be found as a named device and
    // give the same result without reaching the fallback.
    EXPECT_EQ("QVX-EDRAWER", EnclosureModelName(Enclosure("QDE 2U24 B      ", nullptr, false)));
}

}  // namespace
