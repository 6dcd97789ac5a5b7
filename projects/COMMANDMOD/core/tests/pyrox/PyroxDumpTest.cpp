// Instruction program dump: hex rows, the golden dump of a built program, truncation and images
// whose counts, sizes and offsets lie. Images are copied into heap buffers of their exact size, so
// AddressSanitizer reports any read past them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/pyrox/Pyrox.h"
#include "COMMANDMOD/core/tests/pyrox/PyroxTestSupport.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "tests/support/Golden.h"

namespace {

using pyroxtest::TestPyrox;

// A heap copy of exactly `size` bytes of `bytes`.
struct ExactImage {
    ExactImage(const std::uint8_t* bytes, std::size_t n)
        : size(n), data(new std::uint8_t[n ? n : 1]) {
        if (n) std::memcpy(data.get(), bytes, n);
    }
    std::string Dump() const { return Pyrox::DumpImage(size ? data.get() : nullptr, size); }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> data;
};

std::string Lines(const std::string& text, std::size_t first, std::size_t count) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i < first; ++i) begin = text.find('\n', begin) + 1;
    std::size_t end = begin;
    for (std::size_t i = 0; i < count; ++i) end = text.find('\n', end) + 1;
    return text.substr(begin, end - begin);
}

TEST(PyroxDump, HexRows) {
    EXPECT_EQ(Pyrox::FormatHexDump(nullptr, 16), "");
    const std::uint8_t one[1] = {0x41};
    EXPECT_EQ(Pyrox::FormatHexDump(one, 0), "");

    // 16 bytes: one digit of offset, one row.
    std::uint8_t bytes[17];
    for (int i = 0; i < 17; ++i) bytes[i] = static_cast<std::uint8_t>(0x30 + i);
    EXPECT_EQ(Pyrox::FormatHexDump(bytes, 16),
              "0F 0E 0D 0C OB 0A 09 08 07 06 05 04 03 02 01 00 |   | 0123456789ABCDEF\n"
              "-- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- | - | ----------------\n"
              "3F 3E 3D 3C 3B 3A 39 38 37 36 35 34 33 32 31 30 | 0 | 0123456789:;<=>?\n");
    // 17 bytes: two digits, and the short row is padded on both sides.
    EXPECT_EQ(Lines(Pyrox::FormatHexDump(bytes, 17), 3, 1),
              std::string(45, ' ') + "40 | 10 | @" + std::string(15, ' ') + "\n");

    // Non-printable bytes show as dots, a blank as a blank.
    const std::uint8_t odd[4] = {0x7F, 0x80, 0x20, 0x00};
    EXPECT_EQ(Lines(Pyrox::FormatHexDump(odd, 4), 2, 1),
              std::string(36, ' ') + "00 20 80 7F | 0 | .. ." + std::string(12, ' ') + "\n");

    // A TEST UNIT READY record: 40 bytes, offsets of two digits.
    Pyrox::TestUnitReadyInstruction tur;
    const std::string text = Pyrox::FormatHexDump(tur.Encode(), 40);
    EXPECT_EQ(Lines(text, 2, 1), "00 00 00 00 00 00 00 00 00 00 00 00 00 01 3C 53 | 00 | S<" +
                                     std::string(14, '.') + "\n");
    EXPECT_EQ(Lines(text, 4, 1).substr(0, 25), std::string(24, ' ') + "0");
}

TEST(PyroxDump, BuiltProgramMatchesGolden) {
    TestPyrox pyrox;
    pyrox.appendDriveSteps = true;
    std::vector<std::uint8_t> data(100000, 0xA5);
    ASSERT_TRUE(pyrox.Build(nullptr, data.data(), 100000, 7, false, 32768));
    const std::string dump = pyrox.Dump();
    kvt::test::ExpectGolden("pyrox_dump.txt", dump);
    // Ten instructions: 92 + 112 + 2 x 10 x 40.
    EXPECT_NE(dump.find("Pyrox Total Size: 1004\n"), std::string::npos);
    EXPECT_EQ(ExactImage(pyrox.GetImage(), static_cast<std::size_t>(pyrox.GetImageSize())).Dump(),
              dump);
}

TEST(PyroxDump, TruncatedAndFixedPartOnly) {
    TestPyrox pyrox;
    pyrox.appendDriveSteps = true;
    ASSERT_TRUE(pyrox.Build(nullptr, nullptr, 0, 7, false, 32768));  // 6 instructions, no data
    const std::uint8_t* image = pyrox.GetImage();

    // Cut inside the third record: two records, then the mark.
    const std::string cut = ExactImage(image, 204 + 2 * 40 + 10).Dump();
    EXPECT_NE(cut.find("CTRL Instruction (2/6):\n"), std::string::npos);
    EXPECT_EQ(cut.find("(3/6)"), std::string::npos);
    EXPECT_EQ(cut.substr(cut.size() - 11), "<TRUNCATED>");

    // Exactly the fixed part: summary and the three blocks, no instruction text.
    const std::string fixed = ExactImage(image, 204).Dump();
    EXPECT_EQ(fixed.find("Pyrox Instructions"), std::string::npos);
    EXPECT_NE(fixed.find("\nPyrox Request:\n"), std::string::npos);

    // 3 instructions with a header count 92 + 112 + 240.
    std::vector<std::uint8_t> three(image, image + 204 + 3 * 40);
    Common::PutLe32(three, 0xC4, 3);
    const std::string threeDump = ExactImage(three.data(), three.size()).Dump();
    EXPECT_NE(threeDump.find("Pyrox Total Size: 444\n"), std::string::npos);

    // A count of 0 with room left prints the heading and nothing after it.
    Common::PutLe32(three, 0xC4, 0);
    const std::string none = ExactImage(three.data(), three.size()).Dump();
    EXPECT_EQ(none.substr(none.size() - 21), "\nPyrox Instructions:\n");

    // Without the signature the image starts with the status block and the request follows at 44.
    std::vector<std::uint8_t> bare(image + 48, image + 204 + 40);
    const std::string bareDump = ExactImage(bare.data(), bare.size()).Dump();
    EXPECT_EQ(bareDump.substr(0, 34), "Pyrox Header Request Offset: N/A\nP");
    EXPECT_NE(bareDump.find("\nPyrox Header:\nN/A\n"), std::string::npos);
    EXPECT_NE(bareDump.find("SCSI Instruction (1/6):\n"), std::string::npos);
    EXPECT_NE(bareDump.find("<TRUNCATED>"), std::string::npos);
}

TEST(PyroxDump, LyingImagesStayInBounds) {
    TestPyrox pyrox;
    pyrox.appendDriveSteps = true;
    ASSERT_TRUE(pyrox.Build(nullptr, nullptr, 0, 7, false, 32768));
    const std::vector<std::uint8_t> good(pyrox.GetImage(), pyrox.GetImage() + pyrox.GetImageSize());

    struct Case {
        const char* name;
        std::size_t size;  // bytes kept from the start
        std::uint32_t at;  // field to overwrite (0: none)
        std::uint32_t value;
        bool truncated;  // the instruction text ends with the mark
    };
    const Case cases[] = {
        {"huge count", good.size(), 0xC4, 0x7FFFFFFF, true},
        {"count beyond the image", good.size(), 0xC4, 7, true},
        {"negative count", good.size(), 0xC4, 0xFFFFFFFF, false},
        {"stride 0", good.size(), 0xC8, 0, true},
        {"stride below a record", good.size(), 0xC8, 39, true},
        {"huge stride", good.size(), 0xC8, 0x7FFFFFF0, true},
        {"negative stride", good.size(), 0xC8, 0x80000000, true},
        {"fixed request size past the end", good.size(), 0x5C, 0x7FFFFFFF, true},
        {"negative fixed request size", good.size(), 0x5C, 0xFFFFFF00, true},
        {"shorter than the request", 150, 0, 0, false},
        {"shorter than the header", 20, 0, 0, false},
        {"signature only", 4, 0, 0, false},
        {"three bytes", 3, 0, 0, false},
        {"empty", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes(good.begin(),
                                        good.begin() + static_cast<std::ptrdiff_t>(c.size));
        if (c.at) Common::PutLe32(bytes, c.at, c.value);
        const std::string dump = ExactImage(bytes.data(), bytes.size()).Dump();
        EXPECT_EQ(dump.size() >= 11 && dump.substr(dump.size() - 11) == "<TRUNCATED>", c.truncated)
            << dump;
        EXPECT_LT(dump.size(), 8000u);
    }
    // A block that is not all there is marked, not read.
    std::vector<std::uint8_t> shortOne(good.begin(), good.begin() + 150);
    const std::string dump = ExactImage(shortOne.data(), shortOne.size()).Dump();
    EXPECT_NE(dump.find("\nPyrox Request:\n<TRUNCATED>\n"), std::string::npos);
    EXPECT_NE(dump.find("Pyrox Request Instruction Count: N/A\n"), std::string::npos);
    EXPECT_EQ(Pyrox::DumpImage(nullptr, 500).find("Pyrox Header Request Offset: N/A\n"), 0u);
}

// The dump reaches the debug log in stamped lines of "\n" and at most 2046 characters of it.
TEST(PyroxDump, WritesToTheDebugLogInPieces) {
    TestPyrox pyrox;
    pyrox.appendDriveSteps = true;
    ASSERT_TRUE(pyrox.Build(nullptr, nullptr, 100, 7, false, 40));  // 9 instructions
    const std::string dump = pyrox.Dump();
    ASSERT_GT(dump.size(), 2 * 2046u);

    Pyrox::WriteDumpToDebugLog(dump);  // no listener: nothing to do

    auto verbose = std::make_shared<Common::OutputStreamToBuffer>();
    auto packets = std::make_shared<Common::OutputStreamToBuffer>();
    Common::DebugLog::AddSink(Common::DebugLog::MaskAllButPacketDumps,
                              Common::shared_ptr<Common::OutputStream>(verbose));
    Common::DebugLog::AddSink(Common::DebugLog::CategoryPacketDump,
                              Common::shared_ptr<Common::OutputStream>(packets));
    Pyrox::WriteDumpToDebugLog(dump);
    Common::DebugLog::ClearSinks();

    EXPECT_EQ(packets->GetString(), "");
    const std::string log = verbose->GetString();
    const std::regex stamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \n)");
    std::vector<std::string> pieces;
    for (std::sregex_token_iterator it(log.begin(), log.end(), stamp, -1), end; it != end; ++it)
        if (!it->str().empty()) pieces.push_back(it->str());
    ASSERT_EQ(pieces.size(), (dump.size() + 2045) / 2046);
    std::string joined;
    for (const std::string& piece : pieces) {
        ASSERT_EQ(piece.back(), '\n');
        EXPECT_LE(piece.size() - 1, 2046u);
        joined += piece.substr(0, piece.size() - 1);
    }
    EXPECT_EQ(joined, dump);
}

}  // namespace
