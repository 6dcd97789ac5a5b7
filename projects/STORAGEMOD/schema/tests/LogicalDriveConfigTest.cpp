// Logical-drive configuration fields: 64-bit data offsets and block counts, the drive parameter
// table, time stamps, distribution texts, the block-0 routines by block size (on a simulated
// controller) and the configuration-version stamp.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"

namespace {

using namespace schematest;
using Schema::LogicalDrive;
using ConfigBuffer = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;

std::uint64_t Get(const ConfigBuffer& c, std::size_t at, int width) {
    return Schema::Field::Read(c.Bytes(), c.ByteSize(), at, static_cast<unsigned>(width));
}
void PutField(ConfigBuffer& c, std::size_t at, std::uint64_t value, int width) {
    ASSERT_TRUE(
        Schema::Field::Write(c.Bytes(), c.ByteSize(), at, static_cast<unsigned>(width), value));
}

// A logical drive below a controller that does or does not support drives over 2 TiB.
class BlockCounts : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        auto controller =
            Add(root_, Core::DevicePtr(new Schema::ArrayController("", 32, 128, "1")));
        if (GetParam())
            controller->SetAttribute(
                ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                Core::AttributeValue(ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE));
        auto array = Add(controller, MakeArray(0, {0}, {0, 1}));
        drive_ = Common::shared_ptr<LogicalDrive>(new LogicalDrive(0, ""));
        array->ReceiveDevice(drive_);
    }
    Core::DevicePtr root_;
    Common::shared_ptr<LogicalDrive> drive_;
};

TEST_P(BlockCounts, TheSixtyFourBitFieldsCountOnlyWithSupport) {
    const bool large = GetParam();
    ConfigBuffer config;
    PutField(config, 66, 0xFFFFFFFF, 4);
    PutField(config, 78, 0xFFFFFFFF, 4);
    PutField(config, 234, 0x123456789ull, 8);
    PutField(config, 242, 0x987654321ull, 8);
    std::uint64_t offset = 0, perDrive = 0;
    LogicalDrive::ResolveBlockCounts(*drive_, config, offset, perDrive);
    EXPECT_EQ(large ? 0x123456789ull : 0xFFFFFFFFull, offset);
    EXPECT_EQ(large ? 0x987654321ull : 0xFFFFFFFFull, perDrive);
    PutField(config, 66, 2048, 4);
    LogicalDrive::ResolveBlockCounts(*drive_, config, offset, perDrive);
    EXPECT_EQ(2048u, offset) << "a 32-bit value stands";

    struct Case {
        std::uint64_t offset;
        std::uint32_t dword;
        std::uint64_t qword;  // what qwExtendedOffsetToData holds after (it starts as 7)
    };
    const Case cases[] = {
        {1000, 1000, 7},
        {0xFFFFFFFE, 0xFFFFFFFE, 7},
        {0xFFFFFFFF, 0xFFFFFFFF, large ? 0xFFFFFFFFull : 7},
        // Beyond 32 bits the low bits would name a wrong place: the 64-bit field holds it either
        // way.
        {0x100000010ull, 0xFFFFFFFF, 0x100000010ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ConfigBuffer out;
        PutField(out, 234, 7, 8);
        LogicalDrive::StoreDataOffset(*drive_, out, c.offset);
        EXPECT_EQ(c.dword, Get(out, 66, 4));
        EXPECT_EQ(c.qword, Get(out, 234, 8));
        std::uint64_t back = 0, unused = 0;
        if (large || c.offset <= 0xFFFFFFFF) {
            LogicalDrive::ResolveBlockCounts(*drive_, out, back, unused);
            EXPECT_EQ(c.offset, back) << "reads back as written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Support, BlockCounts, ::testing::Bool());

TEST(ConfigFields, DiskParameterTable) {
    std::uint8_t table[16] = {};
    FillDiskParameterTable(table, 255, 63, 1000);
    const std::uint8_t expected[16] = {0xE8, 0x03, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00,
                                       0x08, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x3F, 0xE6};
    EXPECT_EQ(std::vector<std::uint8_t>(expected, expected + 16),
              std::vector<std::uint8_t>(table, table + 16));
    std::uint8_t eight[16] = {}, nine[16] = {};
    FillDiskParameterTable(eight, 8, 32, 10);
    FillDiskParameterTable(nine, 9, 32, 10);
    EXPECT_EQ(0, eight[8]);
    EXPECT_EQ(8, nine[8]);
    // Bytes the routine does not set keep their values and enter the checksum.
    std::uint8_t kept[16] = {};
    kept[3] = 0xA0;
    kept[11] = 0x0F;
    FillDiskParameterTable(kept, 255, 63, 1000);
    EXPECT_EQ(0xA0, kept[3]);
    std::uint8_t sum = 0;
    for (std::uint8_t b : kept) sum = static_cast<std::uint8_t>(sum + b);
    EXPECT_EQ(0, sum);
}

TEST(ConfigFields, TimeStamps) {
    std::tm t{};
    t.tm_sec = 30;
    t.tm_min = 45;
    t.tm_hour = 13;
    t.tm_mday = 15;
    t.tm_mon = 5;  // June
    t.tm_year = 2026 - 1900;
    const std::uint32_t config = MakeConfigTimestamp(t, 3);
    EXPECT_EQ(30u, config & 0x3F);
    EXPECT_EQ(45u, (config >> 6) & 0x3F);
    EXPECT_EQ(13u, (config >> 12) & 0x1F);
    EXPECT_EQ(15u, (config >> 17) & 0x1F);
    EXPECT_EQ(5u, (config >> 22) & 0x0F);
    EXPECT_EQ(3u, config >> 26);
    EXPECT_EQ(1u, MakeConfigTimestamp(t, 65) >> 26) << "the value's low 6 bits";
    const std::uint32_t backup = MakeBackupTimestamp(t);
    EXPECT_EQ(45u, backup & 0x3F);
    EXPECT_EQ(13u, (backup >> 6) & 0x1F);
    EXPECT_EQ(15u, (backup >> 11) & 0x1F);
    EXPECT_EQ(6u, (backup >> 16) & 0x0F);
    EXPECT_EQ(2026u, backup >> 20);

    // The platform clock's local time.
    Platform::FakeClock clock;
    Platform::ScopedServices scope(Platform::ServiceSet{nullptr, &clock});
    const std::tm now = clock.LocalTime();
    EXPECT_EQ(MakeConfigTimestamp(now, 9), MakeConfigTimestamp(9));
    std::uint32_t stamp = 0;
    MakeBackupTimestamp(stamp);
    EXPECT_EQ(MakeBackupTimestamp(now), stamp);
}

TEST(ConfigFields, DataDistributionModes) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_OS_MAPPING"},
        {2, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING"},
        {7, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_PARITY_GROUP_MAPPING"},
        {8, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN"},
        {9, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN"},
        {10, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_GROUP_INTERLEAVE_MAPPING"},
        {11, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN"},
    };
    for (const auto& [mode, text] : cases)
        EXPECT_EQ(text, DataDistributionModeText(mode)) << int(mode);
}

TEST(ConfigFields, VersionStampByTheFirstRuleThatHolds) {
    struct Case {
        const char* name;
        const char* controllerTrue;  // null: none
        void (*fill)(ConfigBuffer&);
        std::uint8_t version;
    };
    const Case cases[] = {
        {"write-cache policy", "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT",
         [](ConfigBuffer& c) { PutField(c, 274, 3, 1); }, 20},
        {"cache lines", "ATTR_NAME_SSD_CACHING_CONFIG_CACHE_LINE_SUPPORTED", [](ConfigBuffer&) {},
         19},
        {"NVMe", "ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION", [](ConfigBuffer&) {}, 18},
        {"4K RAID", "ATTR_NAME_4K_RAID_SUPPORTED", [](ConfigBuffer&) {}, 17},
        {"LU cache write policy 3", nullptr, [](ConfigBuffer& c) { PutField(c, 274, 3, 1); }, 16},
        {"volume alignment", nullptr, [](ConfigBuffer& c) { PutField(c, 88, 1, 1); }, 15},
        {"encryption", "ATTR_NAME_ENCRYPTION_SUPPORTED", [](ConfigBuffer&) {}, 15},
        {"more unit flags bit 3", nullptr, [](ConfigBuffer& c) { PutField(c, 26, 0x08, 1); }, 14},
        {"property bit 2", nullptr, [](ConfigBuffer& c) { PutField(c, 87, 0x04, 1); }, 13},
        {"more unit flags bit 0", nullptr, [](ConfigBuffer& c) { PutField(c, 26, 0x01, 1); }, 13},
        {"property bit 1", nullptr, [](ConfigBuffer& c) { PutField(c, 87, 0x02, 1); }, 11},
        {"fast parity", nullptr, [](ConfigBuffer& c) { PutField(c, 28, 0x01, 1); }, 11},
        {"extended addressing", nullptr,
         [](ConfigBuffer& c) {
             PutField(c, 12, 0, 2);  // RAID 0 of one drive, offset beyond 32 bits
             c.Bytes()[98] = 0x01;
             PutField(c, 16, 1000, 8);
             PutField(c, 30, 0xFFFF, 2);
             PutField(c, 50, 128, 2);
             PutField(c, 234, 0x100000000ull, 8);
         },
         10},
        {"more than 2^32 blocks", nullptr,
         [](ConfigBuffer& c) { PutField(c, 16, 0x100000000ull, 8); }, 9},
        {"32 sectors, 65535 cylinders", nullptr,
         [](ConfigBuffer& c) {
             PutField(c, 16, 1000, 8);
             PutField(c, 30, 65535, 2);
             PutField(c, 44, 32, 1);
         },
         8},
        {"two spares", nullptr, [](ConfigBuffer& c) { c.Bytes()[114] = 0x03; }, 7},
        {"one spare and blocks", nullptr,
         [](ConfigBuffer& c) {
             c.Bytes()[114] = 0x01;
             PutField(c, 16, 1000, 8);
         },
         5},
        {"none", nullptr, [](ConfigBuffer&) {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = Typed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "c");
        if (c.controllerTrue) {
            const std::string name = c.controllerTrue;
            controller->SetAttribute(
                name, Core::AttributeValue("ATTR_VALUE_" + name.substr(10) + "_TRUE"));
        }
        ConfigBuffer config;
        std::memset(config.Bytes() + 82, 0x77, 5);
        c.fill(config);
        ConcreteBMICDevice transport("", 32, 128);
        LogicalDrive::InitLogicalDriveConfig(controller, transport, config);
        EXPECT_EQ(c.version, config.Bytes()[82]);
        EXPECT_EQ(0x77, config.Bytes()[83]) << "the minor version is not touched";
        EXPECT_EQ(0, config.Bytes()[84]);
        EXPECT_EQ(0, config.Bytes()[85]);
        EXPECT_EQ(8, config.Bytes()[86]);
    }
}

// The block-0 routines on simulated logical drives of 512- and 4096-byte blocks.
class FirstBlock : public SchemaSimTest {
protected:
    void SetUp() override {
        LoadText(
            R"({"controllers": [{"id": "ctl1", "slot": 1, "model": "ZK RA-1", "serial": "S1", "firmware": "1.00",
            "pci": {"vendor": "0xC1A0", "device": "0x0301"},
            "drives": [{"at": "1I:1:1", "gb": 20}, {"at": "1I:1:2", "gb": 20, "block": 4096}],
            "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 1},
                              {"raid": "0", "drives": ["1I:1:2"], "gb": 1}]}]})");
        controller_ = AddController("ctl1", "1");
    }
    ConfigBuffer Config(std::uint16_t blockSize, std::uint32_t signature) {
        ConfigBuffer c;
        PutField(c, 0, signature, 4);
        PutField(c, 24, blockSize, 2);
        return c;
    }
    void Fill(std::uint16_t drive, std::uint8_t value) {
        machine_->Modify([&](sim::Hardware& hw) {
            auto& ld = hw.controllers[0]->logicalDrives.at(drive);
            std::vector<std::uint8_t> block(ld.geometry.blockSize, value);
            ld.data.Write(0, block.size(), block.data());
        });
    }
    Common::shared_ptr<Schema::ArrayController> controller_;
};

TEST_F(FirstBlock, TheBlockSizeChoosesTheCommandsAndOthersSendNothing) {
    struct Case {
        std::uint16_t drive, blockSize;
        bool sends;
    };
    for (const Case& c :
         {Case{0, 512, true}, Case{1, 4096, true}, Case{0, 1024, false}, Case{0, 0, false}}) {
        SCOPED_TRACE(c.blockSize);
        Fill(c.drive, 0xAB);
        const auto mark = machine_->Log().Mark();
        ClearFirstBlock(*controller_, c.drive, Config(c.blockSize, 0));
        if (!c.sends) {
            EXPECT_TRUE(machine_->Log().Since(mark).empty());
            continue;
        }
        EXPECT_EQ((std::vector<std::string>{"26 20 u" + std::to_string(c.drive) + " p0",
                                            "27 30 u" + std::to_string(c.drive) + " p0"}),
                  Described(mark));
        EXPECT_EQ(std::vector<std::uint8_t>(c.blockSize, 0), BlockOf("ctl1", c.drive, 0));
        // A signature into the zeroed boot record, most significant byte first.
        StampDiskSignature(*controller_, c.drive, false, Config(c.blockSize, 0x11223344));
        const auto block = BlockOf("ctl1", c.drive, 0);
        EXPECT_EQ((std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}),
                  std::vector<std::uint8_t>(block.begin() + 440, block.begin() + 444));
    }
}

}  // namespace
