#include "COMMANDMOD/core/src/status/CommandStatus.h"

#include <gtest/gtest.h>

#include <string>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

// A status whose figures the test sets.
class Figures : public SCSIStatus {
public:
    static Figures Undelivered(std::uint32_t code) {
        Figures f;
        f.SetTransportFailure(code);
        return f;
    }
    static Figures Device(std::uint16_t commandStatus, std::uint8_t scsiStatus,
                          std::uint8_t key = 0, std::uint8_t asc = 0, std::uint8_t ascq = 0) {
        Figures f;
        f.SetDeviceStatus(commandStatus, scsiStatus);
        const std::uint8_t sense[18] = {0x70, 0, key, 0,   0,    0, 0, 10, 0,
                                        0,    0, 0,   asc, ascq, 0, 0, 0,  0};
        f.DecodeFixedSense(sense, sizeof sense);
        return f;
    }
};

TEST(CommandStatusTest, TextsOfOutcomes) {
    struct Row {
        const char* name;
        Figures figures;
        bool known;
        std::string text;
    };
    const Row rows[] = {
        {"busy transport", Figures::Undelivered(170), true, ATTR_VALUE_STATUS_COMMUNICATION_ERROR},
        {"other transport failure", Figures::Undelivered(31), true,
         ATTR_VALUE_STATUS_COMMUNICATION_ERROR},
        {"good", Figures::Device(0, 0), true, ATTR_VALUE_STATUS_SUCCESS},
        {"underrun, good", Figures::Device(2, 0), true, ATTR_VALUE_STATUS_SUCCESS},
        {"overrun, good", Figures::Device(3, 0), true, ATTR_VALUE_STATUS_SUCCESS},
        // A short transfer carrying a CHECK CONDITION did not succeed.
        {"underrun with check condition", Figures::Device(2, 2, 5, 0x24), false,
         ATTR_VALUE_STATUS_FAILURE},
        {"overrun with check condition", Figures::Device(3, 2, 3, 0x11), false,
         ATTR_VALUE_STATUS_FAILURE},
        {"rejected packet", Figures::Device(4, 2, 5, 0x24), true, ATTR_VALUE_STATUS_FAILURE},
        {"unmapped check condition", Figures::Device(1, 2, 5, 0x24), false,
         ATTR_VALUE_STATUS_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.known, row.figures.IsKnownStatus());
        EXPECT_EQ(row.text, row.figures.GetStatusText());
    }
}

TEST(CommandStatusTest, RegisteredRowsRefineAndReplace) {
    static const char kFirst[] = "ATTR_VALUE_STATUS_TEST_FIRST";
    static const char kSecond[] = "ATTR_VALUE_STATUS_TEST_SECOND";
    static const char kExact[] = "ATTR_VALUE_STATUS_TEST_EXACT";
    const Figures refused = Figures::Device(0x0011, 2, 5, 0x24, 0);

    SCSIStatus::AddStatusMapping(0x0011, 2, 5, 0x24, SCSIStatus::kAnyByte, kFirst);
    EXPECT_TRUE(refused.IsKnownStatus());
    EXPECT_STREQ(kFirst, refused.GetStatusText());
    // The same key again: one row, the second text.
    SCSIStatus::AddStatusMapping(0x0011, 2, 5, 0x24, SCSIStatus::kAnyByte, kSecond);
    EXPECT_STREQ(kSecond, refused.GetStatusText());

    // Only 0xFFFF is the command-status wildcard: 0x0012 matches itself alone.
    SCSIStatus::AddStatusMapping(0x0012, 2, 6, 0x29, 0, kExact);
    EXPECT_STREQ(kExact, Figures::Device(0x0012, 2, 6, 0x29, 0).GetStatusText());
    EXPECT_FALSE(Figures::Device(0x0013, 2, 6, 0x29, 0).IsKnownStatus());

    // A registered row cannot override a built-in one that matches first.
    SCSIStatus::AddStatusMapping(SCSIStatus::kAnyCommandStatus, 0, 0, 0, 0, kExact);
    EXPECT_STREQ(ATTR_VALUE_STATUS_SUCCESS, Figures::Device(0, 0).GetStatusText());

    SCSIStatus::AddLowLevelStatusMapping(0x1234, kFirst);
    EXPECT_STREQ(kFirst, Figures::Undelivered(0x1234).GetStatusText());
}

TEST(CommandStatusTest, SenseBytesBeyondTheReturnedLengthReadZero) {
    const std::uint8_t sense[32] = {0x70, 0, 0x06};
    EXPECT_EQ(0x06, SenseByte(sense, 3, 2));
    EXPECT_EQ(0, SenseByte(sense, 2, 2));
    EXPECT_EQ(0, SenseByte(nullptr, 32, 2));
    EXPECT_EQ(0, SenseByte(sense, 64, kCommandSenseSize));
}

}  // namespace
