// The event ring a controller writes into the configuration record on its drives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/src/config/Config.h"

namespace {

// Compiles configurations with a "ris" section and checks the event ring that ends up in the
// record on the drives' simulated media. RingConfig inserts the section under test into a fixed
// one-controller configuration, RecordOf reads a drive's whole record back, and Be decodes its
// big-endian numbers. The ring has a 2-byte count at 0x2020, the oldest slot's index at 0x2022,
// and 128 slots of 44 bytes from 0x2024. Other tests cover refused input and a configuration file
// loaded from disk.
std::string RingConfig(const std::string& ris) {
    return R"({"controllers": [{"id": "c", "model": "ZK RA-840", "serial": "ZKTRING01",
      "pci": {"vendor": "0xC1A0", "device": "0x0301"},
      "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
      "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"]}],
      "ris": )" +
           ris + "}]}";
}

std::vector<std::uint8_t> RecordOf(const sim::Hardware& hw, std::size_t drive) {
    const sim::Drive& d = *hw.controllers[0]->drives[drive];
    // Start and length are kept in blocks, so both are multiplied by the block size to get bytes.
    std::vector<std::uint8_t> r(std::size_t{d.risBlocks} * d.blockSize);
    d.media.Read(d.risStart * d.blockSize, r.size(), r.data());
    return r;
}

unsigned Be(const std::vector<std::uint8_t>& r, std::size_t at, int width) {
    unsigned v = 0;
    // The most significant byte comes first: 0x01, 0x2C gives 300. A width of up to 4 fits the
    // result.
    for (int i = 0; i < width; ++i) v = (v << 8) | r[at + i];
    return v;
}

TEST(SimRisEventRing, EventsFillTheRingFromTheOldestSlot) {
    const auto compiled = sim::CompileConfiguration(RingConfig(R"({"events": [
          {"class": 5, "p1": 2, "p3": 3, "date": "2024-12-31", "seconds": 86399},
          {"class": 5, "detail": 1},
          {"class": 8, "detail": 80, "p5": "0xA1B2C3D4"}], "oldest": 126})"),
                                                    "test.json");
    ASSERT_TRUE(compiled.hardware) << compiled.error;
    // 13860 is the end of the ring: 0x2024 (8228) plus 128 slots of 44 bytes (5632).
    EXPECT_GE(std::size_t{compiled.hardware->controllers[0]->drives[0]->risBlocks} *
                  compiled.hardware->controllers[0]->drives[0]->blockSize,
              13860u);
    // Both drives must carry the same record.
    for (std::size_t drive : {0u, 1u}) {
        const auto r = RecordOf(*compiled.hardware, drive);
        EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 16), "VQRD_RIS");
        EXPECT_EQ(Be(r, 0x2020, 2), 3u);
        EXPECT_EQ(Be(r, 0x2022, 2), 126u);
        // Slot 126 starts at 13772, so the second event takes slot 127, the last one.
        const std::size_t first = 0x2024 + 44 * 126;
        EXPECT_EQ(Be(r, first, 2), 5u);
        EXPECT_EQ(Be(r, first + 8, 4), 2u);
        EXPECT_EQ(Be(r, first + 16, 4), 3u);
        // The date is stored as a 2-byte year, then one byte each for month and day.
        EXPECT_EQ(Be(r, first + 28, 2), 2024u);
        EXPECT_EQ(r[first + 30], 12);
        EXPECT_EQ(r[first + 31], 31);
        EXPECT_EQ(Be(r, first + 32, 4), 86399u);
        EXPECT_EQ(Be(r, first + 44 + 4, 2), 1u);
        // 86400 is one more than the last second of a day, 86399, so it cannot be mistaken for a
        // real time.
        EXPECT_EQ(Be(r, first + 44 + 32, 4), 86400u);  // no time given
        // The third event wraps to slot 0.
        EXPECT_EQ(Be(r, 0x2024, 2), 8u);
        EXPECT_EQ(Be(r, 0x2024 + 4, 2), 80u);
        EXPECT_EQ(Be(r, 0x2024 + 24, 4), 0xA1B2C3D4u);
    }
}

TEST(SimRisEventRing, StatedCountAndOldestSlotAreWrittenAsGiven) {
    const auto compiled = sim::CompileConfiguration(
        RingConfig(R"({"events": [{"class": 1}], "count": 300, "oldest": 200})"), "test.json");
    ASSERT_TRUE(compiled.hardware) << compiled.error;
    const auto r = RecordOf(*compiled.hardware, 0);
    EXPECT_EQ(Be(r, 0x2020, 2), 300u);
    EXPECT_EQ(Be(r, 0x2022, 2), 200u);
    // The header keeps 300 and 200 unreduced, but the event's position is taken modulo 128: slot
    // 72, at byte 11396.
    EXPECT_EQ(Be(r, 0x2024 + 44 * (200 % 128), 2), 1u);
}

TEST(SimRisEventRing, MalformedRingsAreRefused) {
    struct Case {
        const char* ris;
        const char* error;
    };
    // The date case expects only the path, not the wording after it. A class of 70000 exceeds
    // 65535, the most its two bytes can hold.
    const Case cases[] = {
        {R"({"events": [{"subclass": 1}]})", "/controllers/0/ris/events/0/class: missing"},
        {R"({"events": [{"class": 1, "date": "31.12.2024"}]})", "/controllers/0/ris/events/0/date"},
        {R"({"events": [], "slots": 3})", "/controllers/0/ris/slots: unknown key"},
        {R"({"events": [{"class": 70000}]})",
         "/controllers/0/ris/events/0/class: 70000 is out of range"},
    };
    for (const Case& c : cases) {
        const auto compiled = sim::CompileConfiguration(RingConfig(c.ris), "test.json");
        EXPECT_FALSE(compiled.hardware) << c.ris;
        EXPECT_NE(compiled.error.find(c.error), std::string::npos) << compiled.error;
    }
}

}  // namespace

namespace {

TEST(SimRisEventRing, ShippedFixtureCompiles) {
    const auto compiled =
        sim::CompileConfigurationFile(std::string(KVT_TEST_DIR) + "/configs/ris.json");
    ASSERT_TRUE(compiled.hardware) << compiled.error;
    ASSERT_EQ(compiled.hardware->controllers.size(), 2u);
    const auto three = RecordOf(*compiled.hardware, 0);
    EXPECT_EQ(Be(three, 0x2020, 2), 3u);
    // The second controller is checked through its parsed settings rather than its drives. The
    // count is optional, and value_or(0) makes an absent one fail the comparison.
    const auto& wrapped = *compiled.hardware->controllers[1];
    EXPECT_EQ(wrapped.ris.count.value_or(0), 300u);
    EXPECT_EQ(wrapped.ris.oldest, 200u);
}

}  // namespace
