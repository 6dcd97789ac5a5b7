// The feature-page decoders of pages 1 to 6, 0x10 and 0x11 over replies of the simulated
// controller: node order and names, the page-length tests, the meaning of every kind of bit
// (named set and clear, unknown, skipped, inverted, gated), and replies whose lengths lie.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/tests/FeaturePageTestSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/src/Faults.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using namespace fptest;

constexpr char kFpConfig[] = R"({
  "name": "feature pages",
  "controllers": [
    {"id": "c1", "model": "ZK RA-420", "serial": "ZKTFP0001", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"},
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]}
  ]
})";

constexpr const char* kFpNodeNames[] = {
    "SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_1",
    "SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_2_LU_CACHE",
    "SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_3",
    "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE",
    "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED",
};

class FeaturePageDecoding : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        StructureCatalogue::RegisterAll();
        LoadConfig(kFpConfig);
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("c1"), 32, 64, "c1"));
        root_->ReceiveDevice(controller_);
    }
    // The controller answers reply (alone) to every 61h that asks for all pages.
    void Answer(std::vector<std::uint8_t> reply) {
        machine_->ClearFaults();
        machine_->Inject(sim::Fault::Raw(std::move(reply)).OnBmic(0x61, 0xFFFF0000));
    }
    // Sends the Sense Feature Pages command and copies its reply.
    ReadDeviceDiagnosticInfo::FeaturePages Read() {
        GetSenseFeaturePages command;
        ReadDeviceDiagnosticInfo::FeaturePages pages;
        EXPECT_TRUE(command.Execute(static_cast<Schema::ArrayController&>(*controller_)));
        EXPECT_EQ(1024u, pages.ByteSize());
        std::memcpy(pages.Bytes(), command.GetBytes(),
                    std::min(pages.ByteSize(), command.GetBufferSize()));
        return pages;
    }
    // All eleven decoders in their calling order under parent.
    void DecodeAll(const ReadDeviceDiagnosticInfo::FeaturePages& pages, const FpNode& parent) {
        ReadDeviceDiagnosticInfo operation;
        operation.DecodeFeaturePage1Cache(pages, parent);
        operation.DecodeFeaturePage1LUCache(pages, parent);
        operation.DecodeFeaturePage1Cache3(pages, parent);
        operation.DecodeFeaturePage2RAID(pages, parent);
        operation.DecodeFeaturePage3Backup(pages, parent);
        operation.DecodeFeaturePage4Background(pages, parent);
        operation.DecodeFeaturePage4Erase(pages, parent);
        operation.DecodeFeaturePage5Connectivity(pages, parent);
        operation.DecodeFeaturePage6Drive(pages, parent);
        operation.DecodeFeaturePage10PLDM(pages, parent);
        operation.DecodeFeaturePage11ManagedSED(pages, parent);
    }
    // The structure nodes one reply gives.
    std::vector<FpNode> Decode(const std::vector<std::uint8_t>& reply) {
        Answer(reply);
        const FpNode parent(new Core::AttributeComposite(
            ATTR_NAME_DIAGNOSTIC_DATA, Core::AttributeValue(Core::AttributeMap())));
        DecodeAll(Read(), parent);
        return FpChildren(parent);
    }

    Common::shared_ptr<Core::Device> root_, controller_;
};

TEST_F(FeaturePageDecoding, ElevenSubPagesGiveElevenNodesInCallingOrderAfterEarlierChildren) {
    // The firmware answers every page but 1/2, which an override adds after its own pages.
    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->overrides.Page(0x01, 0x02).structure =
            "SENSE_FEATURE_PAGE_1_CACHE_SUB_PAGE_2_LU_CACHE";
    });
    const FpNode parent(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                                     Core::AttributeValue(Core::AttributeMap())));
    Core::AttributeMap earlier;
    earlier[ATTR_NAME_NAME] = Core::AttributeValue("IDENTIFY_CONTROLLER");
    ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, earlier);
    const auto mark = machine_->Log().Mark();
    DecodeAll(Read(), parent);

    std::vector<std::string> expected = {"IDENTIFY_CONTROLLER"};
    expected.insert(expected.end(), std::begin(kFpNodeNames), std::end(kFpNodeNames));
    EXPECT_EQ(expected, FpNames(parent));
    const std::vector<FpNode> nodes = FpChildren(parent);
    for (const FpNode& node : nodes) EXPECT_EQ(std::string(ATTR_NAME_STRUCTURE), node->GetName());
    // The node name spells SUBPAGE; the members are the catalogue's SUB_PAGE entries.
    EXPECT_EQ((std::vector<std::string>{"PageHeader", "bFlags"}), FpNames(nodes[1]));
    EXPECT_EQ("5", FpKey(nodes[1], ATTR_NAME_SIZE));
    EXPECT_EQ((std::vector<std::string>{"PageHeader", "bFlags", "bLUCacheVersion", "dwMaxStripSize",
                                        "dwMinStripSize", "dwMaxStripeSize", "dwMinStripeSize",
                                        "bSupportedCacheLineSizes"}),
              FpNames(nodes[2]));
    EXPECT_EQ("24", FpKey(nodes[2], ATTR_NAME_SIZE));
    EXPECT_EQ((std::vector<std::string>{"PageHeader", "bFlags"}), FpNames(nodes[3]));
    // The decoders read the reply they are given: the pass sent one read and nothing else.
    const auto sent = machine_->Log().Since(mark);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x61, sent[0].bmicOpcode);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());

    // 0x11/1 alone gives its node alone.
    const std::vector<FpNode> alone = Decode(FpReply({{0x11, 0x01, 1, 5, {{4, 0x01}}}}));
    ASSERT_EQ(1u, alone.size());
    EXPECT_EQ("SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED",
              FpKey(alone[0], ATTR_NAME_NAME));
}

TEST_F(FeaturePageDecoding, RaidPageAnnotatesTheMembersItsLengthReaches) {
    const std::pair<std::uint16_t, std::size_t> lengths[] = {{0, 0}, {1, 1}, {2, 2},
                                                             {3, 3}, {5, 4}, {9, 5}};
    for (const auto& [pageLength, members] : lengths) {
        SCOPED_TRACE(pageLength);
        const std::vector<FpNode> nodes = Decode(FpReply({{0x02, 0x01, pageLength, 13, {}}}));
        ASSERT_EQ(1u, nodes.size());
        // Dumped whatever the length says.
        EXPECT_EQ(6u, FpChildren(nodes[0]).size());
        EXPECT_EQ(members, FpAnnotatedMembers(nodes[0]));
        if (pageLength == 9) {
            EXPECT_EQ(31u, FpEntryCount(nodes[0], false));
            EXPECT_EQ(0u, FpEntryCount(nodes[0], true));
        }
    }

    // RAID 1, 5, 51 and 10.
    std::vector<FpNode> nodes = Decode(FpReply({{0x02, 0x01, 9, 13, {{8, 0x2A}, {9, 0x02}}}}));
    ASSERT_EQ(1u, nodes.size());
    std::vector<std::string> levels = FpEntries(nodes[0], "dwRAIDLevelSupportBitmap");
    ASSERT_EQ(11u, levels.size());
    for (std::size_t bit = 0; bit < levels.size(); ++bit) {
        const bool set = bit == 1 || bit == 3 || bit == 5 || bit == 9;
        EXPECT_EQ(std::to_string(bit) + (set ? ":1:" : ":0:"),
                  levels[bit].substr(0, std::to_string(bit).size() + 3));
    }
    EXPECT_EQ(
        "9:1:ATTR_NAME_RAID_LEVEL_SUPPORT_MAP:ATTR_VALUE_RAID_LEVEL_SUPPORT_MAP_RAID_10_SUPPORTED",
        levels[9]);

    // N-way mirroring and an unknown level, bit 31.
    nodes = Decode(FpReply({{0x02, 0x01, 9, 13, {{9, 0x04}, {11, 0x80}}}}));
    levels = FpEntries(nodes[0], "dwRAIDLevelSupportBitmap");
    ASSERT_EQ(12u, levels.size());
    EXPECT_EQ(
        "10:1:ATTR_NAME_RAID_LEVEL_SUPPORT_MAP:ATTR_VALUE_RAID_LEVEL_SUPPORT_MAP_N_WAY_MIRRORING_"
        "SUPPORTED",
        levels[10]);
    EXPECT_EQ("31:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_UNKNOWN+unknown", levels[11]);
}

TEST_F(FeaturePageDecoding, EachKindOfBitGetsItsMeaning) {
    const std::string unknown = ":1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_UNKNOWN+unknown";
    std::vector<std::string> pldmClear;
    for (const char* name :
         {"BASIC_READ", "STORAGE_CONTROLLER_COLLECTION", "STORAGE_DEVICE_REGISTRY_ALERTS",
          "DELETE_VOLUME", "CREATE_VOLUME", "SECURE_ERASE", "PATCH_VOLUME_CACHE_POLICY",
          "SPARE_MANAGEMENT", "CONTROLLER_RATES", "RESET_TO_DEFAULT", "CHASSIS_FABRIC_SUPPORT",
          "UBM_FIRMWARE_UPDATE", "DRIVE_FIRMWARE_UPDATE", "HBA_DRIVES_AS_VOLUMES",
          "REDFISH_RESOURCE_EVENTS", "ASYNC_SENSOR_EVENTS", "SMBUS_SUPPORT", "REDFISH_METRICS",
          "PRIVELEGE_TOKEN"})
        pldmClear.push_back(std::to_string(pldmClear.size()) +
                            ":0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_" + name + "_DISABLED");
    std::vector<std::string> pldmLastSet = pldmClear;
    pldmLastSet[18] = "18:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_PRIVELEGE_TOKEN_ENABLED";

    std::vector<std::string> phyRatesSet;
    for (const char* rate : {"6", "12", "24"})
        phyRatesSet.push_back(std::to_string(phyRatesSet.size() + 2) +
                              ":1:ATTR_NAME_MAX_PHY_RATE_SUPPORT_MAP:ATTR_VALUE_MAX_PHY_RATE_"
                              "SUPPORT_MAP_" +
                              rate + "_GBPS_SUPPORTED");
    std::vector<std::string> phyRatesAndUnknown = phyRatesSet;
    phyRatesAndUnknown.push_back("0" + unknown);
    phyRatesAndUnknown.push_back("1" + unknown);

    const struct Row {
        const char* what;
        FpRecord record;
        const char* member;
        std::vector<std::string> entries;
    } rows[] = {
        {"cache flags: named set and clear, unknown bit 7",
         {0x01, 0x01, 1, 5, {{4, 0x85}}},
         "bFlags",
         {"0:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE",
          "1:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_SPLITCACHE_CONFIGURATION_NOT_SUPPORTED",
          "2:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_CACHE_OPERATIONS_SUPPORTED",
          "3:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_WRITE_CACHE_BYPASS_THRESHOLD_NOT_SUPPORTED",
          "4:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_NOT_SUPPORTED",
          "7" + unknown}},
        {"cache-line sizes one byte short of the length they need",
         {0x01, 0x02, 19, 24, {{23, 0x0A}}},
         "bSupportedCacheLineSizes",
         {}},
        {"cache-line sizes",
         {0x01, 0x02, 20, 24, {{23, 0x0A}}},
         "bSupportedCacheLineSizes",
         {"0:0:ATTR_NAME_SSD_CACHE_LINE_SIZE:ATTR_VALUE_SSD_CACHE_LINE_SIZE_64_KB_NOT_SUPPORTED",
          "1:1:ATTR_NAME_SSD_CACHE_LINE_SIZE:ATTR_VALUE_SSD_CACHE_LINE_SIZE_128_KB_SUPPORTED",
          "2:0:ATTR_NAME_SSD_CACHE_LINE_SIZE:ATTR_VALUE_SSD_CACHE_LINE_SIZE_256_KB_NOT_SUPPORTED",
          "3" + unknown}},
        {"managed SED: bit 4 set means no adapter password",
         {0x11, 0x01, 1, 5, {{4, 0x1F}}},
         "bFeatureFlags",
         {"0:1:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_SUPPORTED_TRUE",
          "1:1:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_LOCAL_MODE_SUPPORTED_TRUE",
          "2:1:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_REMOTE_MODE_SUPPORTED_TRUE",
          "3:1:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_REMOTE_MODE_REKEY_SUPPORTED_TRUE",
          "4:1:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_ADAPTER_PASSWORD_IN_REMOTE_MODE_"
          "SUPPORTED_FALSE"}},
        {"managed SED: unknown bits 5 and 7 only",
         {0x11, 0x01, 1, 5, {{4, 0xA0}}},
         "bFeatureFlags",
         {"0:0:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_SUPPORTED_FALSE",
          "1:0:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_LOCAL_MODE_SUPPORTED_FALSE",
          "2:0:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_REMOTE_MODE_SUPPORTED_FALSE",
          "3:0:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_REMOTE_MODE_REKEY_SUPPORTED_FALSE",
          "4:0:ATTR_NAME_MANAGED_SED:ATTR_VALUE_MANAGED_SED_ADAPTER_PASSWORD_IN_REMOTE_MODE_"
          "SUPPORTED_TRUE",
          "5" + unknown, "7" + unknown}},
        {"sanitize erase: three clear, five unknown",
         {0x04, 0x02, 2, 7, {{5, 0xF8}}},
         "bSanitizeEraseSupport",
         {"0:0:ATTR_NAME_SANITIZE_ERASE_SUPPORT:ATTR_VALUE_SANITIZE_ERASE_SUPPORT_SANITIZE_ERASE_"
          "ON_RAID_CONNECTOR_NOT_SUPPORTED",
          "1:0:ATTR_NAME_SANITIZE_ERASE_SUPPORT:ATTR_VALUE_SANITIZE_ERASE_SUPPORT_SANITIZE_ERASE_"
          "ON_HBA_CONNECTOR_NOT_SUPPORTED",
          "2:0:ATTR_NAME_SANITIZE_ERASE_SUPPORT:ATTR_VALUE_SANITIZE_ERASE_SUPPORT_SANITIZE_ERASE_"
          "ON_MIXED_CONNECTOR_NOT_SUPPORTED",
          "3" + unknown, "4" + unknown, "5" + unknown, "6" + unknown, "7" + unknown}},
        {"spares: bit 1 never gets an entry",
         {0x02, 0x01, 3, 13, {{6, 0x02}}},
         "bFlagsForSpares",
         {"0:0:ATTR_NAME_FLAG_FOR_SPARES:ATTR_VALUE_FLAG_FOR_SPARES_ROAMING_SPARES_NOT_SUPPORTED",
          "2:0:ATTR_NAME_FLAG_FOR_SPARES:ATTR_VALUE_FLAG_FOR_SPARES_PREDICTIVE_SPARE_REBUILD_NOT_"
          "SUPPORTED",
          "3:0:ATTR_NAME_FLAG_FOR_SPARES:ATTR_VALUE_FLAG_FOR_SPARES_SPINDOWN_SPARES_NOT_"
          "SUPPORTED"}},
        {"PLDM enable entry clear with bit 1 of the byte set",
         {0x10, 0x01, 9, 13, {{4, 0x02}}},
         "bPLDMEnabled",
         {"0:0:ATTR_NAME_PLDM_ENABLED:ATTR_VALUE_PLDM_ENABLED_FALSE"}},
        {"PLDM flags behind a non-zero enable byte",
         {0x10, 0x01, 9, 13, {{4, 0x02}}},
         "qwFlags",
         pldmClear},
        {"PLDM flags off with the enable byte 0", {0x10, 0x01, 9, 13, {{7, 0x04}}}, "qwFlags", {}},
        {"PLDM flags read from all eight bytes at wPageLength 2",
         {0x10, 0x01, 2, 13, {{4, 0x01}, {7, 0x04}}},
         "qwFlags",
         pldmLastSet},
        {"connectivity rate map under the test of bFlags2, past the declared end",
         {0x05, 0x01, 2, 12, {{7, 0x1C}}},
         "bSupportedHighRateBitmap",
         phyRatesSet},
        {"connectivity rate map: named first, unknown low bits after, high bits never",
         {0x05, 0x01, 2, 12, {{7, 0xFF}}},
         "bSupportedHighRateBitmap",
         phyRatesAndUnknown},
        {"connectivity maps off at wPageLength 1",
         {0x05, 0x01, 1, 12, {{7, 0x1C}}},
         "bSupportedHighRateBitmap",
         {}},
        {"background flags2: clear, set, unknown",
         {0x04, 0x01, 4, 8, {{7, 0x06}}},
         "bFlags2",
         {"0:0:ATTR_NAME_FLAG2:ATTR_VALUE_FLAG2_ALL_RAID_RPI_NOT_SUPPORTED",
          "1:1:ATTR_NAME_FLAG2:ATTR_VALUE_FLAG2_LAST_SCAN_TIME_SUPPORTED", "2" + unknown}},
        {"backup flags: one named bit, the rest unknown",
         {0x03, 0x01, 1, 5, {{4, 0x81}}},
         "bFlags",
         {"0:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_NO_BATTERY_WRITE_CACHE_SUPPORTED", "7" + unknown}},
        {"drive flags3: three named, unknown above",
         {0x06, 0x01, 3, 7, {{6, 0x0D}}},
         "bFlags3",
         {"0:1:ATTR_NAME_FLAG3:ATTR_VALUE_FLAG3_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORTED",
          "1:0:ATTR_NAME_FLAG3:ATTR_VALUE_FLAG3_DWC_UNCHANGED_NOT_SUPPORTED",
          "2:1:ATTR_NAME_FLAG3:ATTR_VALUE_FLAG3_NVME_HEALTH_LOG_SUPPORTED", "3" + unknown}},
        {"cache sub-page 3 looks at bit 0 alone",
         {0x01, 0x03, 1, 5, {{4, 0xFE}}},
         "bFlags",
         {"0:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_CACHE_READ_WRITE_OVERRIDE_FALSE"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<FpNode> nodes = Decode(FpReply({row.record}));
        ASSERT_EQ(1u, nodes.size());
        EXPECT_EQ(row.entries, FpEntries(nodes[0], row.member));
    }
}

TEST_F(FeaturePageDecoding, RepliesWhoseLengthsLieEndWithinTheBuffer) {
    // wTotalLength 6 holds no record, though one stands in the bytes.
    EXPECT_TRUE(Decode(FpReply({{0x02, 0x01, 9, 13, {{4, 0xFF}}}}, 6)).empty());

    // wTotalLength 0xFFFF: the walk ends at the buffer's end; the records inside still count.
    std::vector<FpNode> nodes =
        Decode(FpReply({{0x02, 0x01, 9, 13, {}}, {0x7F, 0x01, 0x0300, 4, {}}}, 0xFFFF));
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ("SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", FpKey(nodes[0], ATTR_NAME_NAME));

    // A first record claiming 0xFFFC data bytes is decoded from what the buffer holds, and the
    // walk goes no further.
    nodes =
        Decode(FpReply({{0x02, 0x01, 0xFFFC, 13, {{4, 0x01}}}, {0x11, 0x01, 1, 5, {}}}, 0xFFFF));
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ(31u, FpEntryCount(nodes[0], false));

    // A 24-byte record whose header starts at byte 1016: its first 8 bytes arrived, the rest
    // reads as zero (the size and member dump stay the catalogue's).
    nodes = Decode(FpReply({{0x7F, 0x01, 1008, 4, {}}, {0x01, 0x02, 20, 24, {{4, 0x21}}}}, 0xFFFF));
    ASSERT_EQ(1u, nodes.size());
    EXPECT_EQ("SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_2_LU_CACHE", FpKey(nodes[0], ATTR_NAME_NAME));
    EXPECT_EQ("24", FpKey(nodes[0], ATTR_NAME_SIZE));
    const std::vector<std::string> flags = FpEntries(nodes[0], "bFlags");
    ASSERT_EQ(8u, flags.size());
    EXPECT_EQ("0:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_SSD_CACHING_RAID_0_SUPPORTED", flags[0]);
    EXPECT_EQ("5:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_SSD_CACHING_SUPPORTED", flags[5]);
    EXPECT_EQ(3u, FpEntries(nodes[0], "bSupportedCacheLineSizes").size());

    // Two 2/1 records: the first one counts.
    nodes = Decode(FpReply({{0x02, 0x01, 9, 13, {{4, 0x01}}}, {0x02, 0x01, 9, 13, {{4, 0x02}}}}));
    ASSERT_EQ(1u, nodes.size());
    const std::vector<std::string> first = FpEntries(nodes[0], "bFlags");
    ASSERT_EQ(8u, first.size());
    EXPECT_EQ("0:1", first[0].substr(0, 3));
    EXPECT_EQ("1:0", first[1].substr(0, 3));
}

}  // namespace
