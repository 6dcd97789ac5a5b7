// The pass-through command's own pieces: its hex dump, its CDB fields and the names of SCSI
// statuses and sense keys.

#include "LIBKVTSCL/src/config/PassThroughCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/Printer.h"

namespace {

std::string Dump(const std::vector<std::uint8_t>& bytes) {
    Common::OutputStreamToBuffer out;
    KVTSCL_PRIVATE::PrintHexDump(static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                                 CLIPrinter(&out, true));
    return out.GetString();
}

// A last row short of 16 bytes keeps the character column in place; 0x20-0x7F show as themselves
// and every other byte as a dot; nothing but the frame for no bytes.
TEST(PassThroughPieces, HexDumpRowsAndCharacterColumn) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + i));
    bytes.insert(bytes.end(), {0x1F, 0x20, 0x7F, 0x80, 0xFF});
    EXPECT_EQ(Dump(bytes),
              "\n"
              "\n000000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    "
              "A B C D E F G H I J K L M N O P "
              "\n000010  1f 20 7f 80 ff " +
                  std::string(11 * 3, ' ') + "   . " + "  " + "\x7f " + ". . " + "\n\n\n");
    EXPECT_EQ(Dump({}), "\n\n\n\n");
}

// One or two hexadecimal digits, "0x" allowed; anything else is refused, never read as another
// byte.
TEST(PassThroughPieces, CdbFieldsAreOneOrTwoHexDigits) {
    struct Case {
        const char* field;
        bool accepted;
        std::uint8_t byte;
    };
    for (const Case& c : {Case{"0x12", true, 0x12}, Case{"0X9e", true, 0x9E}, Case{"0", true, 0},
                          Case{"a0", true, 0xA0}, Case{"0x8A", true, 0x8A}, Case{"0x0", true, 0},
                          Case{"zz", false, 0}, Case{"123", false, 0}, Case{"", false, 0},
                          Case{"0x", false, 0}, Case{"0x123", false, 0}, Case{"x12", false, 0},
                          Case{"1g", false, 0}, Case{"-1", false, 0}}) {
        SCOPED_TRACE(c.field);
        std::uint8_t byte = 0x5A;
        EXPECT_EQ(KVTSCL_PRIVATE::ParseCdbField(c.field, byte), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(byte, c.byte);
        }
    }
}

TEST(PassThroughPieces, StatusAndSenseKeyNames) {
    EXPECT_EQ(KVTSCL_PRIVATE::ScsiStatusName(0x00), "Success");
    EXPECT_EQ(KVTSCL_PRIVATE::ScsiStatusName(0x02), "Check Condition");
    EXPECT_EQ(KVTSCL_PRIVATE::ScsiStatusName(0x14), "Intermediate - Condition Met");
    EXPECT_EQ(KVTSCL_PRIVATE::ScsiStatusName(0x40), "Task Aborted");
    EXPECT_EQ(KVTSCL_PRIVATE::ScsiStatusName(0x01), "Unknown Error");
    EXPECT_EQ(KVTSCL_PRIVATE::SenseKeyName(0), "No Sense");
    EXPECT_EQ(KVTSCL_PRIVATE::SenseKeyName(5), "Illegal Request");
    EXPECT_EQ(KVTSCL_PRIVATE::SenseKeyName(11), "Aborted Command");
    EXPECT_EQ(KVTSCL_PRIVATE::SenseKeyName(12), "Unknown");
    EXPECT_EQ(KVTSCL_PRIVATE::SenseKeyName(14), "Miscompare");
    EXPECT_EQ(KVTSCL_PRIVATE::SenseKeyName(15), "Unknown");
}

}  // namespace
