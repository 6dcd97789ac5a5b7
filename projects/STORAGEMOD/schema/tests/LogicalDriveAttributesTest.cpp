// Logical-drive configuration attributes: RAID level, unit status, expansion failure and
// transformation texts, extended addressing, and the tests of a drive's attributes.

#include <gtest/gtest.h>

#include <string>

#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace {

using namespace schematest;
using Schema::LogicalDrive;
using ConfigBuffer = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;

TEST(DriveTexts, RaidLevelOfAConfiguration) {
    struct Case {
        std::uint8_t m, d;
        std::uint16_t c;
        const char* level;
    };
    const Case cases[] = {
        {0, 2, 0, "ATTR_VALUE_RAID_0"},
        {1, 2, 1, "ATTR_VALUE_RAID_4"},
        {2, 2, 1, "ATTR_VALUE_RAID_1"},
        {2, 2, 2, "ATTR_VALUE_RAID_10"},
        {3, 2, 1, "ATTR_VALUE_RAID_5"},
        {3, 7, 2, "ATTR_VALUE_RAID_50"},
        {4, 2, 3, "ATTR_VALUE_RAID_51"},
        {5, 2, 2, "ATTR_VALUE_RAID_6"},
        {5, 7, 4, "ATTR_VALUE_RAID_60"},
        {6, 2, 2, "ATTR_VALUE_RAID_1TVL"},
        {6, 2, 4, "ATTR_VALUE_RAID_10TVL"},
        {6, 0, 2, ""},
        {7, 2, 0, ""},
        {255, 2, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + "/" + std::to_string(c.d) + "/" + std::to_string(c.c));
        EXPECT_EQ(c.level, RaidLevelText(c.m, c.d, c.c));
    }
}

TEST(DriveTexts, UnitStatusWithTheEraseFlag) {
    struct Case {
        std::uint8_t status, flags;
        const char* text;
    };
    const Case cases[] = {
        {0, 0x00, "ATTR_VALUE_STATUS_OK"},
        {0, 0x80, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {0, 0x7F, "ATTR_VALUE_STATUS_OK"},
        {3, 0x80, "ATTR_VALUE_STATUS_INTERIM_RECOVERY"},
        {15, 0x00, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
        {16, 0x00, "ATTR_VALUE_STATUS_UNKNOWN"},
        {17, 0x00, "ATTR_VALUE_STATUS_UNKNOWN"},
        {18, 0x00, "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"},
        {21, 0x00, "ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE"},
        {28, 0x00, "ATTR_VALUE_STATUS_SED_LOCKED"},
        {31, 0x00, "ATTR_VALUE_STATUS_MANAGED_SED_LOCKED"},
        {32, 0x00, "ATTR_VALUE_STATUS_UNKNOWN"},
        {255, 0x80, "ATTR_VALUE_STATUS_UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Common::copy_ptr<std::uint8_t> status(std::uint64_t{3584});
        status.Bytes()[0] = c.status;
        status.Bytes()[538] = c.flags;
        EXPECT_EQ(c.text, LogicalDrive::GetStatusText(status));
    }
    // A reply too short for the flags: the flag reads as clear.
    const std::uint8_t shortReply[1] = {0};
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", LogicalDrive::GetStatusText(shortReply, 1));
}

TEST(DriveTexts, ExpansionFailureAndTransformationCapability) {
    struct Case {
        std::uint8_t value;
        const char* text;
    };
    for (const Case& c : {Case{0, "ATTR_VALUE_EXPAND_FAILURE_REASON_SUCCESS"},
                          Case{0x81, "ATTR_VALUE_EXPAND_FAILURE_REASON_CACHE_BOARD_MISSING"},
                          Case{0x85, "ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_CACHE_ERROR"},
                          Case{0x80, "ATTR_VALUE_EXPAND_FAILURE_REASON_ANY"},
                          Case{0x86, "ATTR_VALUE_EXPAND_FAILURE_REASON_ANY"}})
        EXPECT_EQ(c.text, ExpandFailureReasonText(c.value)) << int(c.value);
    for (const Case& c :
         {Case{0, "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK"},
          Case{1, "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_CONFIGURED"},
          Case{2, "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED"},
          Case{3, "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_NO_RESERVED_SECTORS"},
          Case{4, "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK"}})
        EXPECT_EQ(c.text, TransformationCapabilityStatusText(c.value)) << int(c.value);
}

void PutConfig(ConfigBuffer& config, std::size_t at, std::uint64_t value, int width) {
    ASSERT_TRUE(Schema::Field::Write(config.Bytes(), config.ByteSize(), at,
                                     static_cast<unsigned>(width), value));
}

// A RAID 5 configuration of `drives` drives (big map) with a size in blocks and a strip size.
ConfigBuffer Raid5(int drives, std::uint64_t blocks, std::uint16_t strip,
                   std::uint64_t offset = 0) {
    ConfigBuffer config;
    PutConfig(config, 6, 2, 1);   // bDataDistributionMode
    PutConfig(config, 12, 3, 2);  // wFaultToleranceMode: RAID 5
    PutConfig(config, 14, 1, 2);
    PutConfig(config, 16, blocks, 8);
    PutConfig(config, 30, 0xFFFF, 2);  // cylinders: the 64-bit size counts
    PutConfig(config, 50, strip, 2);
    for (int d = 0; d < drives; ++d)
        config.Bytes()[98 + d / 8] |= static_cast<std::uint8_t>(1u << (d % 8));
    PutConfig(config, 234, offset, 8);
    return config;
}

TEST(DriveTexts, ExtendedAddressing) {
    struct Case {
        const char* name;
        ConfigBuffer config;
        std::uint16_t maxPhysical;
        bool needed;
    };
    ConfigBuffer fromGeometry = Raid5(3, 0, 256);
    PutConfig(fromGeometry, 30, 1000, 2);  // 1000 cylinders x 255 heads x 63 sectors
    fromGeometry.Bytes()[32] = 255;
    fromGeometry.Bytes()[44] = 63;
    ConfigBuffer extended = Raid5(0, 8ull << 32, 256);
    // RAID 50 of 6 drives in 4 groups: no valid layout, so no data-drive count.
    ConfigBuffer badGroups = Raid5(6, 1000, 256, 0x100000000ull);
    PutConfig(badGroups, 6, 7, 1);
    PutConfig(badGroups, 29, 4, 1);
    PutConfig(extended, 250, 1024, 2);  // offset word of the extended map: outside the 1024 bytes
    const Case cases[] = {
        {"small", Raid5(3, 1000000, 256), 128, false},
        {"8 TiB on 2 data drives", Raid5(3, 0x200000000ull * 2 + 512, 256), 128, true},
        {"just under 16 TiB on 4 data drives", Raid5(5, 0x400000000ull - 1024, 256), 128, false},
        {"16 TiB on 4 data drives", Raid5(5, 0x400000000ull, 256), 128, true},
        {"offset beyond 32 bits", Raid5(3, 1000, 256, 0x100000000ull), 128, true},
        {"invalid layout, huge offset", badGroups, 128, false},
        {"cylinders, heads and sectors", fromGeometry, 128, false},
        {"no strip size", Raid5(3, 0x1FFFFFFFEull * 2 + 4, 0), 128, true},
        {"extended map outside the reply: no drives", extended, 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConcreteBMICDevice transport("", 32, c.maxPhysical);
        EXPECT_EQ(c.needed, Schema::NeedsExtendedAddressing(transport, c.config));
    }
}

Core::DevicePtr AttributesDrive(
    std::initializer_list<std::pair<const char*, const char*>> attributes) {
    Core::DevicePtr drive(new LogicalDrive(0, ""));
    for (const auto& [name, value] : attributes)
        drive->SetAttribute(name, Core::AttributeValue(value));
    return drive;
}

TEST(DriveStates, SelfEncryptingDriveTroubleAndVolumesInUse) {
    for (const char* status :
         {"ATTR_VALUE_STATUS_SED_LOCKED", "ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS",
          "ATTR_VALUE_STATUS_SED_QUAL_FAILED"})
        EXPECT_TRUE(Schema::HasBadSedStatus(AttributesDrive({{ATTR_NAME_STATUS, status}})))
            << status;
    EXPECT_FALSE(Schema::HasBadSedStatus(
        AttributesDrive({{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_MANAGED_SED_LOCKED"}})));
    EXPECT_FALSE(Schema::HasBadSedStatus(AttributesDrive({})));
    EXPECT_FALSE(Schema::HasBadSedStatus(Core::DevicePtr()));

    auto drive = AttributesDrive({});
    EXPECT_FALSE(Schema::IsVolumeInUse(drive)) << "no association";
    Common::shared_ptr<Core::DeviceAssociation> volumes(
        new Core::DeviceAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE));
    auto first = Typed(ATTR_VALUE_TYPE_STORAGE_VOLUME, "v1");
    auto second = Typed(ATTR_VALUE_TYPE_STORAGE_VOLUME, "v2");
    second->SetAttribute(ATTR_NAME_VOLUME_IN_USE,
                         Core::AttributeValue(ATTR_VALUE_VOLUME_IN_USE_TRUE));
    volumes->ReceiveDevice(first);
    volumes->ReceiveDevice(second);
    drive->AddAssociation(volumes);
    EXPECT_TRUE(Schema::IsVolumeInUse(drive)) << "the second volume counts as well";
    second->SetAttribute(ATTR_NAME_VOLUME_IN_USE,
                         Core::AttributeValue("ATTR_VALUE_VOLUME_IN_USE_FALSE"));
    EXPECT_FALSE(Schema::IsVolumeInUse(drive));
}

class SplitMirror : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = Pair("1", "ATTR_VALUE_RAID_0", "1000", "AAAA", "BBBB");
        b_ = Pair("2", "ATTR_VALUE_RAID_0", "1000", "BBBB", "AAAA");
        controller_ = Typed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "c");
    }
    static Core::DevicePtr Pair(const char* number, const char* raid, const char* blocks,
                                const char* signature, const char* other) {
        return AttributesDrive(
            {{ATTR_NAME_DRIVE_NUMBER, number},
             {ATTR_NAME_RAID, raid},
             {ATTR_NAME_TOTAL_BLOCKS, blocks},
             {ATTR_NAME_SIGNATURE, signature},
             {ATTR_NAME_SIGNATURE_OTHER, other},
             {ATTR_NAME_STRIPE_SIZE, "256"},
             {ATTR_NAME_SECTORS, "63"},
             {ATTR_NAME_ARRAY_ACCELERATOR, "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"},
             {ATTR_NAME_DATA_OFFSET, "0"}});
    }
    void NWay() {
        controller_->SetAttribute(ATTR_NAME_NWAY_MIRRORING_SUPPORTED,
                                  Core::AttributeValue(ATTR_VALUE_NWAY_MIRRORING_SUPPORTED_TRUE));
    }
    void Encryption() {
        controller_->SetAttribute(ATTR_NAME_ENCRYPTION_ENABLED,
                                  Core::AttributeValue(ATTR_VALUE_ENCRYPTION_ENABLED_TRUE));
    }
    bool Pairs() { return Schema::IsSplitMirrorPair(a_, controller_, b_); }
    Core::DevicePtr a_, b_, controller_;
};

TEST_F(SplitMirror, TwoStripedHalvesThatNameEachOther) {
    EXPECT_TRUE(Pairs());
    b_->SetAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue("1"));
    EXPECT_FALSE(Pairs()) << "the same drive number";
    SetUp();
    b_->SetAttribute(ATTR_NAME_SIGNATURE_OTHER, Core::AttributeValue("CCCC"));
    EXPECT_FALSE(Pairs()) << "B does not name A";
    SetUp();
    a_->RemoveAttribute(ATTR_NAME_SIGNATURE_OTHER);
    b_->RemoveAttribute(ATTR_NAME_SIGNATURE);
    EXPECT_FALSE(Pairs()) << "missing on both sides is not equal";
    for (const char* name : {ATTR_NAME_STRIPE_SIZE, ATTR_NAME_SECTORS, ATTR_NAME_ARRAY_ACCELERATOR,
                             ATTR_NAME_DATA_OFFSET}) {
        SetUp();
        b_->SetAttribute(name, Core::AttributeValue("other"));
        EXPECT_FALSE(Pairs()) << name;
        SetUp();
        b_->RemoveAttribute(name);
        EXPECT_FALSE(Pairs()) << name << " absent";
    }
    SetUp();
    b_->SetAttribute(ATTR_NAME_TOTAL_BLOCKS, Core::AttributeValue("1001"));
    EXPECT_FALSE(Pairs());
}

TEST_F(SplitMirror, AMirroredHalfNeedsNWayMirroringAndCountsHalf) {
    a_->SetAttribute(ATTR_NAME_RAID, Core::AttributeValue("ATTR_VALUE_RAID_1"));
    a_->SetAttribute(ATTR_NAME_TOTAL_BLOCKS, Core::AttributeValue("2000"));
    EXPECT_FALSE(Pairs()) << "no n-way mirroring";
    NWay();
    EXPECT_TRUE(Pairs());
    EXPECT_TRUE(Schema::IsSplitMirrorPair(b_, controller_, a_)) << "either order";
    b_->SetAttribute(ATTR_NAME_RAID, Core::AttributeValue("ATTR_VALUE_RAID_10"));
    b_->SetAttribute(ATTR_NAME_TOTAL_BLOCKS, Core::AttributeValue("2000"));
    EXPECT_FALSE(Pairs()) << "two mirrored halves never pair";
    EXPECT_FALSE(Schema::IsSplitMirrorPair(a_, Core::DevicePtr(), b_));
}

TEST_F(SplitMirror, EncryptedPairsMustAgreeInEveryEncryptionState) {
    Encryption();
    EXPECT_FALSE(Pairs()) << "no encryption attribute on either";
    a_->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                     Core::AttributeValue("ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF"));
    b_->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                     Core::AttributeValue("ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF"));
    EXPECT_TRUE(Pairs()) << "plain text on both";
    const char* states[] = {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,
                            ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
                            ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
                            ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
                            ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING};
    for (Core::DevicePtr d : {a_, b_}) {
        d->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                        Core::AttributeValue(ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON));
        for (const char* s : states) d->SetAttribute(s, Core::AttributeValue("X_FALSE"));
    }
    EXPECT_TRUE(Pairs());
    for (const char* s : states) {
        b_->SetAttribute(s, Core::AttributeValue("X_TRUE"));
        EXPECT_FALSE(Pairs()) << s;
        b_->SetAttribute(s, Core::AttributeValue("X_FALSE"));
    }
    a_->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                     Core::AttributeValue("V"));
    EXPECT_FALSE(Pairs()) << "on one only";
    b_->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                     Core::AttributeValue("W"));
    EXPECT_FALSE(Pairs()) << "different";
    b_->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                     Core::AttributeValue("V"));
    EXPECT_TRUE(Pairs());
}

}  // namespace
