// The feature-page sweep over the simulated controller: one sense command, every decoder in page
// order, the I/O pair, a rejected command; then the bits of pages 7 to 0x0E (sparse tables,
// 32-bit words, byte arrays, set-only bits, enumerated members) and replies whose lengths lie.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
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

// Expected node names in page order, compared as a whole against one full sweep, so an added,
// dropped or moved decoder fails the comparison. Two entries are also picked by position: index 22
// is the backplane discovery page and index 23 the manufacturing data page. Inserting a name above
// them means adjusting those two subscripts as well.
constexpr const char* kSweepNodeNames[] = {
    "SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_1",
    "SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_2_LU_CACHE",
    "SENSE_FEATURE_PAGE_1_CACHE_SUBPAGE_3",
    "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_3_BACKUP_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE",
    "SENSE_FEATURE_PAGE_5_CONNECTIVITY_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_6_DRIVE_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2",
    "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA_COMMAND",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM_COMMAND",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC",
    "SENSE_FEATURE_PAGE_10_PLDM_SUB_PAGE_1",
    "SENSE_FEATURE_PAGE_11_COMMAND_SUB_PAGE_1_MANAGED_SED",
};

// "meta name:meta value" of a node's ATTR_NAME_META_VALUE, or "<absent>".
std::string SwMeta(const FpNode& node) {
    // The map is held in a local because meta and pair both point into it until the string is
    // built. A value that is present but of another type yields "<not a pair>", so a wrongly typed
    // meta value fails differently from a missing one.
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto meta = map.Find(ATTR_NAME_META_VALUE);
    if (meta == map.End()) return "<absent>";
    const Core::Attribute* pair = meta->second.Get<Core::Attribute>();
    return pair == nullptr ? "<not a pair>" : pair->first + ":" + pair->second.ToString();
}

// Searches direct children and returns the first with that name. With no match it returns an empty
// node, which tests as false; callers use that to assert that a page or member is there, or is
// not.
FpNode SwFind(const FpNode& parent, const std::string& name) {
    for (const FpNode& child : FpChildren(parent))
        if (FpKey(child, ATTR_NAME_NAME) == name) return child;
    return FpNode();
}

// The members of structure that hold bit entries.
std::vector<std::string> SwAnnotated(const FpNode& structure) {
    // Keeps child order, so a test can compare the list with the layout order. A member whose
    // meaning sits on itself, as with bOEMID, has no children and is left out.
    std::vector<std::string> members;
    for (const FpNode& child : FpChildren(structure))
        if (child->GetName() == std::string(ATTR_NAME_MEMBER) && child->ChildCount() != 0)
            members.push_back(FpKey(child, ATTR_NAME_NAME));
    return members;
}

// Expected text of the entry for a set bit that has no name: SwUnknown(7) is
// "7:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_UNKNOWN+unknown". The value is fixed at 1 because clear
// unnamed bits give no entry in these tests.
std::string SwUnknown(int bit) {
    return std::to_string(bit) + ":1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_UNKNOWN+unknown";
}

// Fixture that puts one simulated controller behind the decoders. Tests either sweep the machine
// as configured, or use SweepReply and SweepOne to replace the answer with bytes they built
// themselves and look at the nodes that come out.
class FeaturePageSweep : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        StructureCatalogue::RegisterAll();
        auto loaded = sim::Machine::FromFile(std::string(KVT_ROOT_DIR) +
                                             "/sim/tests/configs/featurepages.json");
        // Has to precede the move below: a failed load ends SetUp here with the loader's message,
        // and gtest then skips the test body instead of running it without a machine.
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        Install(std::move(loaded.machine));
        // Both devices are kept as fixture members, so they last for the whole test body. The
        // controller joins the root after the machine is installed.
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("c1"), 32, 64, "c1"));
        root_->ReceiveDevice(controller_);
    }
    // An empty container for the sweep to fill. Taking a new one for each sweep keeps nodes of an
    // earlier sweep out of the counts and name lists.
    static FpNode NewParent() {
        return FpNode(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                                   Core::AttributeValue(Core::AttributeMap())));
    }
    void Sweep(const FpNode& parent) {
        // The unchecked cast holds because SetUp stores an ArrayController in controller_. The
        // operation is built anew for each call, so nothing in that object carries over between
        // sweeps.
        auto& controller = static_cast<Schema::ArrayController&>(*controller_);
        ReadDeviceDiagnosticInfo operation;
        operation.DecodeFeaturePages(controller, controller, parent);
    }
    // The controller answers reply alone to the sweep's 61h.
    std::vector<FpNode> SweepReply(std::vector<std::uint8_t> reply) {
        // Drops the fault left by the previous call before adding the new one. Table tests call
        // this many times on one machine, and each call must be answered by its own reply.
        machine_->ClearFaults();
        machine_->Inject(sim::Fault::Raw(std::move(reply)).OnBmic(0x61, 0xFFFF0000));
        const FpNode parent = NewParent();
        Sweep(parent);
        return FpChildren(parent);
    }
    // The one structure node a reply of one record gives.
    FpNode SweepOne(const FpRecord& record) {
        const std::vector<FpNode> nodes = SweepReply(FpReply({record}));
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function. On an
        // empty result the caller gets a childless node instead of front() of an empty vector, so
        // the test records the failure and goes on.
        EXPECT_EQ(1u, nodes.size());
        return nodes.empty() ? NewParent() : nodes.front();
    }

    Common::shared_ptr<Core::Device> root_, controller_;
};

TEST_F(FeaturePageSweep, OneSenseGivesThirtyOneNodesInPageOrder) {
    const FpNode parent = NewParent();
    // Marked right before the sweep, so that commands logged while the fixture was being set up do
    // not enter the count below.
    const auto mark = machine_->Log().Mark();
    Sweep(parent);

    EXPECT_EQ(std::vector<std::string>(std::begin(kSweepNodeNames), std::end(kSweepNodeNames)),
              FpNames(parent));
    const FpNode aio = SwFind(parent, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2");
    ASSERT_TRUE(aio);
    EXPECT_EQ("14", FpKey(aio, ATTR_NAME_SIZE));
    EXPECT_TRUE(SwFind(aio, "bDriverAIOWriteSupport")) << "laid out as the AIO sub-page";
    // The fixture's own bytes reach the nodes.
    EXPECT_EQ("ATTR_NAME_MANUFACTURING_DATA_OEM_ID:ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_1",
              SwMeta(SwFind(SwFind(parent, kSweepNodeNames[23]), "bOEMID")));

    int senses = 0;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark)) {
        // Records without a BMIC opcode are passed over; for the others the opcode, the parameter
        // and the read direction are checked. The final count of 1 shows that the 31 nodes come
        // from one reply, not from one command per page.
        if (!r.bmicOpcode) continue;
        EXPECT_FALSE(r.bmicWrite);
        EXPECT_EQ(0x61, *r.bmicOpcode);
        EXPECT_EQ(0xFFFF0000u, r.bmicParameter);
        ++senses;
    }
    EXPECT_EQ(1, senses);
}

TEST_F(FeaturePageSweep, RejectedSenseAddsNothingAndAIOCountsOnlyBehindIO) {
    const FpNode parent = NewParent();
    // A node already under the parent before the sweep. After the rejected command it must still
    // be the sole child, which shows that failure neither adds nodes nor clears what other code
    // put there.
    Core::AttributeMap earlier;
    earlier[ATTR_NAME_NAME] = Core::AttributeValue("IDENTIFY_CONTROLLER");
    ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, earlier);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x61));
    Sweep(parent);
    EXPECT_EQ(std::vector<std::string>{"IDENTIFY_CONTROLLER"}, FpNames(parent));
    // Without this the reject would also answer the second sweep, and the count of 29 could not be
    // reached.
    machine_->ClearFaults();

    // Removes page 8 sub-page 1 alone. The sweep loses two nodes, 31 - 2 = 29, because sub-page 2
    // is still in the reply but is not decoded without sub-page 1 ahead of it.
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->overrides.Page(8, 1).absent = true; });
    const FpNode without = NewParent();
    Sweep(without);
    EXPECT_EQ(29u, without->ChildCount());
    EXPECT_FALSE(SwFind(without, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2"));
}

// One row of the bit table: a record to send, the member to look at and the exact entries it must
// hold, in order. An empty list means the member must have no entries.
struct SwBitsCase {
    const char* what;
    // Page, sub-page, stated page length, size in bytes, then {offset, value} pairs for bytes that
    // are not zero. Offsets count from the start of the four-byte page header, so offset 4 is the
    // first byte of data. A truthful page length is size - 4, as in 9 and 13; rows with a smaller
    // one test which members the decoder then leaves bare.
    FpRecord record;
    const char* member;
    // Each string is bit:value:attribute name:meaning. "1:0:..." is a named bit 1 that is clear,
    // and "<absent>" in second place is an entry that carries no bit value.
    std::vector<std::string> entries;
};

TEST_F(FeaturePageSweep, BitsOfSparseTablesAndWideWords) {
    const std::string flag4 = "ATTR_NAME_FLAG4:ATTR_VALUE_FLAG4_";
    // The rows differ in what happens to clear and unnamed bits. Many tables give a named bit an
    // entry whether set or clear; SPDM gives one for set bits alone. Unnamed set bits become
    // unknown entries in some tables and vanish in others: NVMe 0xFF gives two named and six
    // unknown, while misc bFlags1 0xFF gives three entries and no unknown. In the identify
    // controller row, byte 5 = 0x80 is bit 15 and is reported, and byte 6 = 0x01 is bit 16 and is
    // not.
    const SwBitsCase cases[] = {
        {"misc bFlags1 0xFF: bits 0, 1, 4 only",
         {0x0C, 0x01, 9, 13, {{4, 0xFF}}},
         "bFlags1",
         {"0:1:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_DIAGNOSTIC_MODE_ENABLED",
          "1:1:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_32_MB_EXPAND_FIX_SUPPORTED",
          "4:1:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_"
          "SUPPORTED"}},
        {"misc bFlags5 0xF0: four clear entries under the FLAG4 name",
         {0x0C, 0x01, 9, 13, {{12, 0xF0}}},
         "bFlags5",
         {"0:0:" + flag4 + "UBM_CAPABILITY_FIELD_SUPPORTED_FALSE",
          "1:0:" + flag4 + "UBM_CHUNK_FW_SUPPORTED_FALSE",
          "2:0:" + flag4 + "HARDWARE_SECURITY_UPDATE_COMMAND_SUPPORTED_FALSE",
          "3:0:" + flag4 + "ERASE_LOGS_AND_EVENTS_SUPPORTED_FALSE"}},
        {"power sub-commands 0x18: bit 3, then bit 4 unknown",
         {0x09, 0x01, 3, 7, {{6, 0x18}}},
         "bPowerModeSubCommandSupportBitmap",
         {"3:1:ATTR_NAME_POWER_MODE_SUB_CMD_GET_DEFAULT_MODE_FLAG:"
          "ATTR_VALUE_POWER_MODE_SUB_CMD_GET_DEFAULT_MODE_FLAG_ENABLED",
          SwUnknown(4)}},
        {"identify controller bits 0, 6, 7, 15, 16: unknown scan stops at 15",
         {0x0E, 0x04, 4, 8, {{4, 0xC1}, {5, 0x80}, {6, 0x01}}},
         "bFlags1",
         {"0:1:ATTR_NAME_ID_CONTROLLER_FLAG:ATTR_VALUE_ID_CONTROLLER_FLAG_BOARD_CONFIG_HASH_"
          "SUPPORTED",
          "1:0:ATTR_NAME_ID_CONTROLLER_FLAG:"
          "ATTR_VALUE_ID_CONTROLLER_FLAG_REBOOT_REASONS_FIELD_NOT_SUPPORTED",
          "2:0:ATTR_NAME_ID_CONTROLLER_FLAG:"
          "ATTR_VALUE_ID_CONTROLLER_FLAG_MARKETING_REVISION_MINOR_NOT_SUPPORTED",
          "3:0:ATTR_NAME_ID_CONTROLLER_FLAG:"
          "ATTR_VALUE_ID_CONTROLLER_FLAG_LOWEST_SUPPORTED_IMAGE_VERSION_NOT_SUPPORTED",
          "4:0:ATTR_NAME_ID_CONTROLLER_FLAG:"
          "ATTR_VALUE_ID_CONTROLLER_FLAG_HARDWARE_SECURITY_RELEASE_NOT_SUPPORTED",
          "5:0:ATTR_NAME_ID_CONTROLLER_FLAG:"
          "ATTR_VALUE_ID_CONTROLLER_FLAG_NAND_TYPE_FIELD_NOT_SUPPORTED",
          "6:1:ATTR_NAME_ID_CONTROLLER_FLAG:ATTR_VALUE_ID_CONTROLLER_FLAG_NOR_TYPE_FIELD_SUPPORTED",
          SwUnknown(7), SwUnknown(15)}},
        {"I/O bFlags 0xD0: bit 4 nothing, 6 and 7 unknown",
         {0x08, 0x01, 1, 5, {{4, 0xD0}}},
         "bFlags",
         {"0:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_FLEXIBLE_LATENCY_SCHEDULER_NOT_SUPPORTED",
          "1:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_IO_BYPASS_NOT_SUPPORTED",
          "2:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_WRITE_VERIFY_SWITCH_NOT_SUPPORTED",
          "3:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_IO_ACCEL_ADVANCED_WRITES_NOT_SUPPORTED",
          "5:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_CBE_ON_NVME_NOT_SUPPORTED", SwUnknown(6),
          SwUnknown(7)}},
        {"out-of-band reserved 0x81 under the one test of the page",
         {0x0E, 0x03, 2, 9, {{7, 0x81}, {8, 0xFF}}},
         "reserved",
         {SwUnknown(0), SwUnknown(7)}},
        {"out-of-band at page length 1: nothing", {0x0E, 0x03, 1, 9, {{7, 0x81}}}, "reserved", {}},
        {"SPDM 0x21: bits 0 and 5, set only, own names, no bit value",
         {0x0E, 0x0D, 1, 5, {{4, 0x21}}},
         "bFlags",
         {"0:<absent>:ATTR_NAME_SPDM_GET_CONTROLLER_INFO_COMMAND_SUPPORTED:"
          "ATTR_VALUE_SPDM_GET_CONTROLLER_INFO_COMMAND_SUPPORTED_TRUE",
          "5:<absent>:ATTR_NAME_SPDM_GET_AUTHORITY_KEY_IDENTIFIER_SUPPORTED:"
          "ATTR_VALUE_SPDM_GET_AUTHORITY_KEY_IDENTIFIER_SUPPORTED_TRUE"}},
        {"security word: bits 0 to 2 only",
         {0x0E, 0x0C, 4, 8, {{4, 0xFA}, {7, 0xFF}}},
         "dwSupportedSubcommands",
         {"0:0:ATTR_NAME_SUBCOMMAND_SUPPORTED:"
          "ATTR_VALUE_SUBCOMMAND_SUPPORTED_FAILED_FIRMWARE_FLASH_INFO_NOT_SUPPORTED",
          "1:1:ATTR_NAME_SUBCOMMAND_SUPPORTED:"
          "ATTR_VALUE_SUBCOMMAND_SUPPORTED_INCREMENT_DEBUG_TOKEN_SUPPORTED",
          "2:0:ATTR_NAME_SUBCOMMAND_SUPPORTED:"
          "ATTR_VALUE_SUBCOMMAND_SUPPORTED_VALIDATE_DEBUG_TOKEN_NOT_SUPPORTED"}},
        {"software RAID 0x81: bit 0, then unknown bit 7",
         {0x0A, 0x01, 1, 5, {{4, 0x81}}},
         "bFlags1",
         {"0:1:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_CONTROLLER_IS_SOFTWARE_RAID", SwUnknown(7)}},
        {"NVMe 0xFF: two named, six unknown",
         {0x0D, 0x01, 4, 8, {{4, 0xFF}}},
         "bNVMeFlags",
         {"0:1:ATTR_NAME_NVME_FLAG:ATTR_VALUE_NVME_FLAG_NVME_SUPPORTED",
          "1:1:ATTR_NAME_NVME_FLAG:ATTR_VALUE_NVME_FLAG_NVME_CONFIGURATION_SUPPORTED", SwUnknown(2),
          SwUnknown(3), SwUnknown(4), SwUnknown(5), SwUnknown(6), SwUnknown(7)}},
        {"OFA 0xF8: three clear, unknown 3 to 7",
         {0x0E, 0x06, 3, 7, {{5, 0xF8}}},
         "bOFASupport",
         {"0:0:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_OFA_NOT_SUPPORTED",
          "1:0:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_OFA_NOT_ENABLED",
          "2:0:ATTR_NAME_FLAG1:ATTR_VALUE_FLAG1_OFA_KSR_NOT_SUPPORTED", SwUnknown(3), SwUnknown(4),
          SwUnknown(5), SwUnknown(6), SwUnknown(7)}},
        {"OFA at page length 1: nothing", {0x0E, 0x06, 1, 7, {{5, 0xFF}}}, "bOFASupport", {}},
        {"encryption at page length 0: nothing", {0x07, 0x01, 0, 5, {{4, 0xFF}}}, "bFlags1", {}},
        {"device management at page length 1: nothing",
         {0x0E, 0x02, 1, 9, {{5, 0x01}}},
         "dwDetailBitsSupported",
         {}},
        {"identify physical drive 0x04: bits 0, 1, 3 clear",
         {0x0E, 0x0F, 1, 5, {{4, 0x04}}},
         "bFlags",
         {"0:0:ATTR_NAME_FLAG:ATTR_VALUE_GET_BACKPLANE_INFO_SUPPORTED_FALSE",
          "1:0:ATTR_NAME_FLAG:ATTR_VALUE_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED_FALSE",
          "3:0:ATTR_NAME_FLAG:ATTR_VALUE_NVME_MDTS_VALUE_SUPPORTED_FALSE"}},
    };
    // Rows share the machine but not the reply, as each SweepOne installs its own. A mismatch is
    // reported with the row's label and the loop continues, so one run shows each failing row.
    for (const SwBitsCase& c : cases) {
        const FpNode node = SweepOne(c.record);
        EXPECT_EQ(c.entries, FpEntries(node, c.member)) << c.what;
    }

    // The AIO sub-page at page length 2: the two read members only.
    const std::vector<FpNode> io = SweepReply(
        FpReply({{0x08, 0x01, 1, 5, {}}, {0x08, 0x02, 2, 14, {{4, 0x01}, {5, 0x01}, {7, 0x3A}}}}));
    // Guards the io[1] below. The plain I/O record is sent first in both replies because the AIO
    // sub-page is skipped without it.
    ASSERT_EQ(2u, io.size());
    // Page length 2 covers bytes 4 and 5, the two read members. Byte 7 is sent as 0x3A all the
    // same, so entries on the write member would show that the stated length was ignored.
    EXPECT_EQ((std::vector<std::string>{"bFWAIOReadSupport", "bDriverAIOReadSupport"}),
              SwAnnotated(io[1]));
    const std::vector<FpNode> writes =
        SweepReply(FpReply({{0x08, 0x01, 1, 5, {}}, {0x08, 0x02, 10, 14, {{7, 0x3A}}}}));
    ASSERT_EQ(2u, writes.size());
    // 0x3A is 0011 1010: of the named bits 0 to 3, bits 1 and 3 are set; bits 4 and 5 are set
    // without a name and come out as unknown; bits 6 and 7 are clear and leave nothing.
    EXPECT_EQ(
        (std::vector<std::string>{"0:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_RAID_0_NOT_SUPPORTED",
                                  "1:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_RAID_1_10_1N_SUPPORTED",
                                  "2:0:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_RAID_5_50_NOT_SUPPORTED",
                                  "3:1:ATTR_NAME_FLAG:ATTR_VALUE_FLAG_RAID_6_60_SUPPORTED",
                                  SwUnknown(4), SwUnknown(5)}),
        FpEntries(writes[1], "bDriverAIOWriteSupport"));

    // Page length 4 reaches bFlags3 but not bFlags4 or bFlags5.
    const FpNode misc = SweepOne({0x0C, 0x01, 4, 13, {{11, 0xFF}, {12, 0xFF}}});
    // Bytes 11 and 12 are 0xFF, so the missing bFlags4 and bFlags5 are due to the page length and
    // not to empty data. The first three members are zero and still get entries, for their clear
    // named bits.
    EXPECT_EQ((std::vector<std::string>{"bFlags1", "bFlags2", "bFlags3"}), SwAnnotated(misc));
}

TEST_F(FeaturePageSweep, IrregularMembers) {
    // Backplane: sixteen protocol entries of five named bits each.
    const FpNode zeros = SweepOne({0x0E, 0x07, 19, 23, {}});
    const std::vector<std::string> protocols = FpEntries(zeros, "bAllowedProtocols");
    // 16 entries times 5 named bits. It must be fatal, since the checks below index up to 79. The
    // first and last strings show that an entry's bits run from 0 to 7, with the gap at 3 to 5
    // unnamed.
    ASSERT_EQ(80u, protocols.size());
    EXPECT_EQ(
        "0:0:ATTR_NAME_BP_DISCOVERY_PROTOCOL:"
        "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_AUTODETECT_NOT_SUPPORTED",
        protocols[0]);
    EXPECT_EQ(
        "7:0:ATTR_NAME_BP_DISCOVERY_PROTOCOL:"
        "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_NOT_SUPPORTED",
        protocols[79]);

    // Entry 1 = 0x08: its unknown bit 3 sits between its bits 2 and 6.
    const std::vector<std::string> entry1 =
        FpEntries(SweepOne({0x0E, 0x07, 19, 23, {{5, 0x08}}}), "bAllowedProtocols");
    // 80 named entries plus one unknown. Entry 0 fills indexes 0 to 4 and entry 1 starts at 5 with
    // bits 0, 1 and 2, so its unknown bit 3 lands at 8 and bit 6 at 9. Unknown bits are thus
    // merged in bit order within their own byte, not appended at the end.
    ASSERT_EQ(81u, entry1.size());
    EXPECT_EQ(SwUnknown(3), entry1[8]);
    EXPECT_EQ('6', entry1[9][0]);

    // At page length 0 the entries have no test to pass; the three after them have none at all.
    const FpNode empty = SweepOne({0x0E, 0x07, 0, 23, {{20, 0xF0}, {21, 0xFE}, {22, 0x05}}});
    EXPECT_TRUE(FpEntries(empty, "bAllowedProtocols").empty());
    // These members are decoded although the page length is 0, so their entries follow the bytes
    // sent. In bFlags, 0xFE has bits 1 to 7 set, yet the clear bit 0 is the sole entry: unnamed
    // bits are dropped there. In bLinkWidthSupport, 0x05 sets bits 0 and 2 and leaves bit 1 clear.
    EXPECT_EQ(8u, FpEntries(empty, "bSupportedSubCommands").size());
    EXPECT_EQ(std::vector<std::string>{"0:0:ATTR_NAME_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH:"
                                       "ATTR_VALUE_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH_FALSE"},
              FpEntries(empty, "bFlags"));
    EXPECT_EQ((std::vector<std::string>{
                  "0:1:ATTR_NAME_PORT_LINK:ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_TRUE",
                  "1:0:ATTR_NAME_PORT_LINK:ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_FALSE",
                  "2:1:ATTR_NAME_PORT_LINK:ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_TRUE"}),
              FpEntries(empty, "bLinkWidthSupport"));

    // Detail bits 0 and 31: bit 0 numbered in 32 bits, bit 31 an unknown entry in 8.
    const FpNode detail = SweepOne({0x0E, 0x02, 5, 9, {{5, 0x01}, {8, 0x80}}});
    const FpNode word = SwFind(detail, "dwDetailBitsSupported");
    ASSERT_TRUE(word);
    const std::vector<FpNode> bits = FpChildren(word);
    // The word is little-endian at bytes 5 to 8, so 0x01 in byte 5 is bit 0 and 0x80 in byte 8 is
    // bit 31. Two entries in total means that clear named bits of this word give none.
    ASSERT_EQ(2u, bits.size());
    const Core::AttributeMap bit0 = bits[0]->GetValue().ToAttributeMap();
    // The stored type is part of what is checked: Get returns null for a type other than the one
    // held. The text form of an entry would not show the difference between a 32-bit and an 8-bit
    // number.
    EXPECT_NE(nullptr, bit0.Find(ATTR_NAME_VALUE)->second.Get<unsigned int>());
    EXPECT_EQ(
        "0:1:ATTR_NAME_SUPPORTED_DETAIL_BITS:"
        "ATTR_VALUE_SUPPORTED_DETAIL_BITS_REQUERY_SUPPORTED",
        FpEntryText(bits[0]));
    const Core::AttributeMap bit31 = bits[1]->GetValue().ToAttributeMap();
    EXPECT_NE(nullptr, bit31.Find(ATTR_NAME_VALUE)->second.Get<unsigned char>());
    EXPECT_EQ(SwUnknown(31), FpEntryText(bits[1]));

    // The OEM id: a meaning on the member itself, the fallback for codes without one.
    const std::pair<std::uint8_t, const char*> oem[] = {
        {0, "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_DEFAULT"},
        {1, "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_1"},
        {2, "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_UNKNOWN"},
        {255, "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_UNKNOWN"},
    };
    // Codes 0 and 1 have their own meaning; 2 and 255 check the fallback just past the known codes
    // and at the top of the byte. The meaning is added to the member's existing attributes, so the
    // offset must survive and no child entry may appear.
    for (const auto& [code, meaning] : oem) {
        const FpNode page = SweepOne({0x0E, 0x08, 1, 5, {{4, code}}});
        const FpNode member = SwFind(page, "bOEMID");
        ASSERT_TRUE(member);
        EXPECT_EQ(std::string("ATTR_NAME_MANUFACTURING_DATA_OEM_ID:") + meaning, SwMeta(member));
        EXPECT_EQ(0u, member->ChildCount());
        EXPECT_EQ("4", FpKey(member, ATTR_NAME_OFFSET)) << "the member keeps its catalogue keys";
    }
    // Code 1 has a meaning, but page length 0 does not reach byte 4, so the member stays without
    // one.
    EXPECT_EQ("<absent>", SwMeta(SwFind(SweepOne({0x0E, 0x08, 0, 5, {{4, 1}}}), "bOEMID")));
}

TEST_F(FeaturePageSweep, RepliesWhoseLengthsLieEndWithinTheBuffer) {
    // wTotalLength 0xFFFF over a reply of one backplane page: the walk stops at the buffer's end.
    const std::vector<FpNode> total = SweepReply(FpReply({{0x0E, 0x07, 19, 23, {}}}, 0xFFFF));
    // Exactly one node: the bytes after the real page must not be taken for further pages,
    // whatever the total length claims.
    ASSERT_EQ(1u, total.size());
    EXPECT_EQ(kSweepNodeNames[22], FpKey(total[0], ATTR_NAME_NAME));

    // A page length of 0xFFFC: decoded from what arrived, and the walk ends.
    const std::vector<FpNode> huge =
        SweepReply(FpReply({{0x0E, 0x04, 0xFFFC, 8, {{4, 0x80}}}}, 1024));
    // 0xFFFC plus the four header bytes is 0x10000, which is 0 in 16 bits. A step computed in that
    // width would stay on the same page; one node shows that the walk moved on and ended.
    ASSERT_EQ(1u, huge.size());
    const std::vector<std::string> flags = FpEntries(huge[0], "bFlags1");
    // Byte 4 = 0x80 sets bit 7 alone, so bits 0 to 6 give seven clear named entries and bit 7 the
    // unknown one.
    ASSERT_EQ(8u, flags.size()) << "seven named, one unknown";
    EXPECT_EQ(SwUnknown(7), flags.back());

    // A 23-byte backplane page whose header starts at byte 1016: its last members read zeros.
    const std::vector<FpNode> edge = SweepReply(
        FpReply({{0x20, 0x01, 1008, 8, {}}, {0x0E, 0x07, 19, 23, {{4, 0xFF}, {7, 0x08}}}}));
    // The reply header takes 4 bytes and the filler page 4 + 1008, which puts the backplane header
    // at 1016 and its offset 7, protocol entry 3, at 1023. Page 0x20 has no decoder here and
    // serves as padding, hence one node.
    ASSERT_EQ(1u, edge.size());
    const std::vector<std::string> protocols = FpEntries(edge[0], "bAllowedProtocols");
    // 0xFF gives five named and three unknown entries, 8; 0x08 gives five named and one unknown,
    // 6; the other 14 bytes give five clear entries each, 70. The sum is 84, and a stray non-zero
    // byte read from beyond the end could change it.
    EXPECT_EQ(8u + 6u + 14u * 5u, protocols.size()) << "entry 0 0xFF, entry 3 0x08, rest zero";
    EXPECT_EQ(std::vector<std::string>{"0:0:ATTR_NAME_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH:"
                                       "ATTR_VALUE_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH_FALSE"},
              FpEntries(edge[0], "bFlags"));
    // Count only: the three named link widths are listed whether set or clear, so a member lying
    // past the end of the data still gets its entries.
    EXPECT_EQ(3u, FpEntries(edge[0], "bLinkWidthSupport").size());
}

}  // namespace
