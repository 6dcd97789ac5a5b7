// The diagnostic visits of logical drives against a simulated controller: the structures in
// order, their meanings, the per-drive entries the drive set picks, the extended maps of
// controllers beyond 128 drives, and what refused commands and misplaced maps leave.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::ReadDeviceDiagnosticInfo;
using LdNode = ReadDeviceDiagnosticInfo::Node;

// One RAID 1 (drives 0 and 1) and one RAID 5 logical drive: drives 2 to 4, or on a controller of
// more than 128 drives 4, 127 and 128, so its extended maps have a bit above the 16-byte ones.
std::string LdConfig(unsigned maxPhysicalDrives) {
    // The limit is exclusive: 128 drives still gives plain indexes 0 to 4, and 129 is the smallest
    // value that takes the large layout.
    const bool big = maxPhysicalDrives > 128;
    // On a large controller the five drives get the indexes 0, 1, 127, 128 and 4. Bays 3 to 5 form
    // the RAID 5 drive, so its members lie on both sides of the 127/128 border while the RAID 1
    // pair stays 0 and 1.
    const auto index = [&](unsigned n) {
        return std::to_string(big && n == 2 ? 127 : big && n == 3 ? 128 : n);
    };
    std::string drives;
    for (unsigned n = 0; n < 5; ++n) {
        // The separator goes before each drive but the first, because JSON allows no trailing
        // comma.
        if (n != 0) drives += ",";
        // Bays count from 1 and indexes from 0, so n = 0 becomes bay 1I:1:1 with index 0.
        drives += R"({"at": "1I:1:)" + std::to_string(n + 1) +
                  R"(", "kind": "sas-hdd", "gb": 300, "index": )" + index(n) + "}";
    }
    return R"({"name": "ld-collector", "controllers": [
      {"id": "ctl", "model": "ZK RA-840", "serial": "ZKLDC001", "firmware": "4.02",
       "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": )" +
           std::to_string(maxPhysicalDrives) + R"(,
       "ports": [{"name": "1I"}], "enclosures": [{"port": "1I", "box": 1, "bays": 8, "sep": false}],
       "drives": [)" +
           drives + R"(],
       "logicalDrives": [
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 100},
         {"raid": "5", "drives": ["1I:1:3", "1I:1:4", "1I:1:5"], "gb": 100}]}]})";
}

std::string LdField(const LdNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(key);
    return it != map.End() ? it->second.ToString() : std::string("<none>");
}
// The children go into a vector so that tests can index them, take the last one or count back from
// the end.
std::vector<LdNode> LdKids(const LdNode& node) {
    return std::vector<LdNode>(node->ChildrenBegin(), node->ChildrenEnd());
}
// Meant for checks that a member is absent: unlike LdChild, it records no test failure when the
// name is not found.
bool LdHas(const LdNode& node, const std::string& name) {
    for (const LdNode& kid : LdKids(node))
        if (LdField(kid, ATTR_NAME_NAME) == name) return true;
    return false;
}
// Returns the first child whose name attribute matches. A miss is recorded as a non-fatal failure
// and yields a new empty node, so nested calls go on without a null node. A check that the result
// has no children therefore cannot pass unnoticed when the member itself is missing.
LdNode LdChild(const LdNode& node, const std::string& name) {
    for (const LdNode& kid : LdKids(node))
        if (LdField(kid, ATTR_NAME_NAME) == name) return kid;
    ADD_FAILURE() << "no child " << name;
    return LdNode(new Core::AttributeComposite());
}
// The structures below the root, a failure record marked "!".
std::vector<std::string> LdOutline(const LdNode& root) {
    std::vector<std::string> out;
    for (const LdNode& node : LdKids(root)) {
        std::string text = LdField(node, ATTR_NAME_NAME);
        // GetName is the tag of the node itself, not its name attribute. The child count is tested
        // first because the begin iterator may not be dereferenced on a node without children.
        if (node->ChildCount() > 0 && (*node->ChildrenBegin())->GetName() == ATTR_NAME_ERROR)
            text += "!";
        out.push_back(text);
    }
    return out;
}
// The meta value of a node as "name=value".
std::string LdMeta(const LdNode& node) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(ATTR_NAME_META_VALUE);
    if (it == map.End()) return "<none>";
    // The meta value is itself an attribute, a name with a value. Get yields null for another
    // stored type, which is reported as "<not a pair>" and so differs from a meta value that is
    // absent.
    const Core::Attribute* pair = it->second.Get<Core::Attribute>();
    return pair != nullptr ? pair->first + "=" + pair->second.ToString() : "<not a pair>";
}
// The device number of an entry's ASSOCIATION key, "-" without one.
std::string LdAssociation(const LdNode& node) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto it = map.Find(ATTR_NAME_ASSOCIATION);
    if (it == map.End()) return "-";
    // The association is a map of its own, and the device number is one key in it. "?" marks an
    // association that lacks the number, "-" a node with no association at all.
    const Core::AttributeMap key = it->second.ToAttributeMap();
    const auto number = key.Find(ATTR_NAME_DEVICE_NUMBER);
    return number != key.End() ? number->second.ToString() : "?";
}
// The entries below a member as "value>association[:status]".
std::vector<std::string> LdEntries(const LdNode& member) {
    // Entries keep the order of the children, so expected lists also check the order. Entry 1 tied
    // to drive 1 with a warning reads "1>1:ATTR_VALUE_STATUS_WARNING", and without a status just
    // "1>1".
    std::vector<std::string> out;
    for (const LdNode& entry : LdKids(member)) {
        std::string text = LdField(entry, ATTR_NAME_VALUE) + ">" + LdAssociation(entry);
        const std::string status = LdField(entry, ATTR_NAME_STATUS);
        if (status != "<none>") text += ":" + status;
        out.push_back(text);
    }
    return out;
}

// Pairs a simulated controller with a device tree that describes the same hardware. A test calls
// Start first, then shapes the replies through Override or OnLogicalDrive, and then calls Collect.
// A tree already collected is not refreshed, so each change needs a new Collect.
class LogicalDriveCollector : public simtest::SimCommandTest {
protected:
    // May be called again within a test to switch to another controller size; the device members
    // are then replaced, and trees collected earlier still describe the former setup.
    void Start(unsigned maxPhysicalDrives) {
        LoadConfig(LdConfig(maxPhysicalDrives));
        root_ = Schema::ModRoot::Create();
        // The drive limit goes to the device as well as to the simulated configuration, so both
        // sides agree on whether the extended maps apply. It is narrowed to 16 bits, which holds
        // the 128, 129 and 1024 used here.
        controller_ = Core::DevicePtr(new Schema::ArrayController(
            AdapterAddress("ctl"), 32, static_cast<std::uint16_t>(maxPhysicalDrives), "ctl"));
        root_->ReceiveDevice(controller_);
        // The numbers follow the order of logicalDrives in LdConfig: 0 is the RAID 1 drive and 1
        // the RAID 5 drive. controller_ must be set by now, since AddLogicalDrive attaches to it.
        raid1_ = AddLogicalDrive(0, ATTR_VALUE_RAID_1);
        raid5_ = AddLogicalDrive(1, ATTR_VALUE_RAID_5);
    }
    // The level is set by hand, so it has to be kept in step with the raid value that LdConfig
    // gives the logical drive of the same number.
    Core::DevicePtr AddLogicalDrive(std::uint16_t number, const char* level) {
        const Core::DevicePtr ld(new Schema::LogicalDrive(
            number, DiskAddress("ctl", "ld" + std::to_string(number), "RAID")));
        ld->SetAttributeFromString(ATTR_NAME_RAID, level);
        controller_->ReceiveDevice(ld);
        return ld;
    }
    // The root a visit of device leaves; the visit always succeeds.
    static LdNode Collect(const Core::DevicePtr& device) {
        // Each visit gets a new operation object, so no result is carried over from an earlier one
        // through the operation.
        const Common::shared_ptr<ReadDeviceDiagnosticInfo> read(new ReadDeviceDiagnosticInfo());
        const Core::OperationReturn result = device->PerformOperation(read);
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
        // The value stays in a local because tree is a pointer obtained from it; the node is
        // returned by value.
        const Core::AttributeValue data = result.GetAttribute(ATTR_NAME_DIAGNOSTIC_DATA);
        const LdNode* tree = data.Get<LdNode>();
        // A result that holds no tree reads as a root without children, so callers need no null
        // check.
        return tree != nullptr ? *tree : LdNode(new Core::AttributeComposite());
    }
    // Sets one field of a reply structure by name. index picks the element of an array field, such
    // as byte 15 of a 16-byte map, and is 0 for plain fields. Loops call this again for the same
    // field to replace the value of the previous round.
    void Override(const char* structure, const char* field, std::uint64_t value,
                  std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    template <typename F>
    void OnLogicalDrive(std::uint16_t number, F f) {
        // f gets a reference to the simulated drive, so its changes show in the next visit. The
        // lookup is by the same number as in Start, and at() throws for a number that does not
        // exist.
        OnController("ctl", [&](sim::Controller& c) { f(c.logicalDrives.at(number)); });
    }

    // Empty until Start has run.
    Core::DevicePtr root_, controller_, raid1_, raid5_;
};

TEST_F(LogicalDriveCollector, MirroredDriveHasAllSixStructuresAndItsPairs) {
    Start(128);
    const LdNode root = Collect(raid1_);
    EXPECT_EQ(ATTR_VALUE_TYPE_LOGICAL_DRIVE, LdField(root, ATTR_NAME_TYPE));
    const std::vector<std::string> expected = {
        "IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG", "LOGICAL_DRIVE_STATUS",
        "MIRROR_DRIVE_PAIR_INFO", "VPD_PAGE_80",          "VPD_PAGE_83"};
    // The comparison covers the order too, and a failed read would show as a trailing "!".
    EXPECT_EQ(expected, LdOutline(root));

    const LdNode paired = LdChild(LdChild(root, "MIRROR_DRIVE_PAIR_INFO"), "pwPairedDrive");
    const std::vector<LdNode> entries = LdKids(paired);
    // Fatal on purpose, since the lines below index both entries.
    ASSERT_EQ(2u, entries.size()) << "one entry per drive of the drive set";
    // The entry's value is the position in the array and its meta value is the word found there.
    // Word 0 holds 1 and word 1 holds 0, so drives 0 and 1 name each other as partners.
    EXPECT_EQ("0", LdField(entries[0], ATTR_NAME_VALUE));
    EXPECT_EQ(std::string(ATTR_NAME_ASSOCIATION) + "=1", LdMeta(entries[0]));
    EXPECT_EQ("0", LdAssociation(entries[0]));
    EXPECT_EQ(std::string(ATTR_NAME_ASSOCIATION) + "=0", LdMeta(entries[1]));
    EXPECT_EQ("1", LdAssociation(entries[1]));

    // The drive set also picks the remap-count entries: drives 0 and 1, none with a status.
    const LdNode status = LdChild(root, "LOGICAL_DRIVE_STATUS");
    EXPECT_EQ((std::vector<std::string>{"0>0", "1>1"}),
              LdEntries(LdChild(status, "pwBigRemapCount")));
    EXPECT_EQ((std::vector<std::string>{"0>0", "1>1"}),
              LdEntries(LdChild(LdChild(root, "LOGICAL_DRIVE_CONFIG"), "pbBigDriveAssignmentMap")));
}

TEST_F(LogicalDriveCollector, PairedWordsAgainWhenUnitsMayHoldMoreThan512Drives) {
    Start(128);
    // 512 is the highest limit that adds no extended member; the next value, 513, adds it.
    Override("MIRROR_DRIVE_PAIR_INFO", "wMaximumPhysicalDrivesPerLogicalUnit", 512);
    EXPECT_FALSE(LdHas(LdChild(Collect(raid1_), "MIRROR_DRIVE_PAIR_INFO"), "wExtendedPairedDrive"));
    // 513 on a controller of 128 drives: the words come from pwPairedDrive itself.
    Override("MIRROR_DRIVE_PAIR_INFO", "wMaximumPhysicalDrivesPerLogicalUnit", 513);
    Override("MIRROR_DRIVE_PAIR_INFO", "wOffsetToExtendedPairedDrive", 1000);
    const LdNode pairs = LdChild(Collect(raid1_), "MIRROR_DRIVE_PAIR_INFO");
    // The extended words are appended after the structure's regular members, hence the last child.
    const LdNode words = LdKids(pairs).back();
    EXPECT_EQ("wExtendedPairedDrive", LdField(words, ATTR_NAME_NAME));
    // 128 drives with one 2-byte word each make 256 bytes.
    EXPECT_EQ("256", LdField(words, ATTR_NAME_SIZE));
    // The stated offset is reported as it came, even though the words are taken from elsewhere.
    EXPECT_EQ("1000", LdField(words, ATTR_NAME_OFFSET));
    // Finding the text at position 0 means that the value starts with it: drive 0 is paired with
    // 1, drive 1 with 0, and the next word is zero.
    EXPECT_EQ(0u, LdField(words, ATTR_NAME_VALUE).find("0x0001 0x0000 0x0000"));
    const std::vector<LdNode> entries = LdKids(words);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(std::string(ATTR_NAME_ASSOCIATION) + "=0", LdMeta(entries[1]));
}

TEST_F(LogicalDriveCollector, ParityDriveSendsNoMirrorPairCommand) {
    Start(128);
    // The mark limits the log checks below to commands sent by this visit, leaving out whatever
    // came before it.
    const std::uint64_t mark = machine_->Log().Mark();
    const LdNode root = Collect(raid5_);
    // The command must not be sent at all. The outline below then has no mirror structure, not
    // even one with a failure record.
    EXPECT_TRUE(machine_->Log().BmicSince(0x5D, mark).empty());
    const std::vector<std::string> expected = {"IDENTIFY_LOGICAL_DRIVE", "LOGICAL_DRIVE_CONFIG",
                                               "LOGICAL_DRIVE_STATUS", "VPD_PAGE_80",
                                               "VPD_PAGE_83"};
    EXPECT_EQ(expected, LdOutline(root));
    // Runs over every logged command of the visit, so a collector change that issues a writing
    // command fails here.
    for (const auto& record : machine_->Log().Since(mark)) EXPECT_FALSE(record.ChangesState());
}

TEST_F(LogicalDriveCollector, RaidLevelOfTheFaultToleranceMode) {
    Start(128);
    // For mode byte 6 the level also depends on the other two fields: distribution 2 with 2 drives
    // consumed is the triple mirror, with 3 consumed the striped triple, and distribution 3 has no
    // level. An empty level stands for a combination without a meaning.
    const struct {
        std::uint64_t mode, distribution, consumed;
        const char* level;
    } cases[] = {
        {0x0106, 2, 2, "ATTR_VALUE_RAID_1TRIPLE"},
        {0x0106, 2, 3, "ATTR_VALUE_RAID_10TRIPLE"},
        {0x0106, 3, 2, ""},
        {0x0102, 2, 1, "ATTR_VALUE_RAID_1"},  // only the low byte counts
        {0x0003, 2, 1, "ATTR_VALUE_RAID_5"},
        {0x0007, 2, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // All three fields are set in every round, so nothing of the previous case remains.
        Override("LOGICAL_DRIVE_CONFIG", "wFaultToleranceMode", c.mode);
        Override("LOGICAL_DRIVE_CONFIG", "bDataDistributionMode", c.distribution);
        Override("LOGICAL_DRIVE_CONFIG", "wDrivesConsumedForFaultTolerance", c.consumed);
        const LdNode config = LdChild(Collect(raid5_), "LOGICAL_DRIVE_CONFIG");
        EXPECT_EQ(std::string(ATTR_NAME_RAID) + "=" + c.level,
                  LdMeta(LdChild(config, "wFaultToleranceMode")));
    }
}

TEST_F(LogicalDriveCollector, ConfigurationFlagsAndCacheSettings) {
    Start(128);
    // Writes each entry as "bit:name=value[:status]". LdEntries does not fit here, since these
    // entries are judged by their meaning and not by an associated drive.
    const auto bits = [](const LdNode& member) {
        std::vector<std::string> out;
        for (const LdNode& bit : LdKids(member)) {
            std::string text = LdField(bit, ATTR_NAME_VALUE) + ":" + LdMeta(bit);
            const std::string status = LdField(bit, ATTR_NAME_STATUS);
            if (status != "<none>") text += ":" + status;
            out.push_back(text);
        }
        return out;
    };
    // All clear: every flag reported in both states shows its clear meaning, without status.
    LdNode config = LdChild(Collect(raid1_), "LOGICAL_DRIVE_CONFIG");
    std::vector<std::string> surface = bits(LdChild(config, "bSurfaceAnalysisControl"));
    // Eight bits give seven entries because bit 6 has none. Index 5 is therefore bit 5, but index
    // 6 is bit 7.
    ASSERT_EQ(7u, surface.size());
    EXPECT_EQ("5:ATTR_NAME_READ_PROTECT=ATTR_VALUE_READ_PROTECT_DISABLED", surface[5]);
    // This flag is reported only when set, unlike the surface analysis bits above.
    EXPECT_TRUE(LdKids(LdChild(config, "bConfigurationFlags")).empty());
    // Without a cache unit on the drive the algorithm member carries no meaning at all.
    EXPECT_EQ("<none>", LdMeta(LdChild(config, "bLUCacheCachingAlgorithm")));
    EXPECT_EQ("ATTR_NAME_DRIVE_TYPE_MIXING=ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED",
              LdMeta(LdChild(config, "bDriveTypeMixFlag")));

    // All set, and the cache settings of a cache unit, as the simulated firmware reports them.
    Override("LOGICAL_DRIVE_CONFIG", "bSurfaceAnalysisControl", 0xFF);
    // All eight bits are set, but only bit 0 yields an entry below.
    Override("LOGICAL_DRIVE_CONFIG", "bConfigurationFlags", 0xFF);
    Override("LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag", 1);
    // The same field name occurs in two structures, and each copy is overridden separately. Both
    // give the same meaning, but only the one in the identify data is expected to have a status.
    Override("IDENTIFY_LOGICAL_DRIVE", "bBIOSDisableFlag", 1);
    OnLogicalDrive(0, [](sim::LogicalDrive& ld) {
        ld.driveTypeMix = 4;
        // The cache unit is optional and has to be created before its fields can be set.
        ld.ssdCache = sim::SsdCacheUnit{};
        ld.ssdCache->primary = 1;
        // 0x11 has bits 0 and 4 set, which gives the two state entries GOOD and DESTROYED below.
        ld.ssdCache->state = 0x11;
        ld.ssdCache->dirtyLines = 3;
        ld.ssdCache->algorithm = 3;
        ld.ssdCache->writePolicy = 5;
    });
    // A new visit is needed, since config still refers to the tree read before the changes.
    const LdNode root = Collect(raid1_);
    config = LdChild(root, "LOGICAL_DRIVE_CONFIG");
    surface = bits(LdChild(config, "bSurfaceAnalysisControl"));
    ASSERT_EQ(7u, surface.size()) << "bit 6 never has an entry";
    EXPECT_EQ(
        "0:ATTR_NAME_SURFACE_ANALYSIS_CONSISTENCY=ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_DISABLED",
        surface[0]);
    EXPECT_EQ(
        "7:ATTR_NAME_WRITE_PROTECT=ATTR_VALUE_WRITE_PROTECT_ENABLED:ATTR_VALUE_STATUS_WARNING",
        surface[6]);
    EXPECT_EQ((std::vector<std::string>{"0:ATTR_NAME_STATE=ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_"
                                        "LOCK_UP:ATTR_VALUE_STATUS_CRITICAL"}),
              bits(LdChild(config, "bConfigurationFlags")));
    EXPECT_EQ(
        (std::vector<std::string>{"0:ATTR_NAME_BOOT_SUPPORT=ATTR_VALUE_BOOT_SUPPORT_DISABLED"}),
        bits(LdChild(config, "bBIOSDisableFlag")))
        << "the configuration's copy carries no status";
    EXPECT_EQ((std::vector<std::string>{"0:ATTR_NAME_BOOT_SUPPORT=ATTR_VALUE_BOOT_SUPPORT_DISABLED:"
                                        "ATTR_VALUE_STATUS_INFORMATIONAL"}),
              bits(LdChild(LdChild(root, "IDENTIFY_LOGICAL_DRIVE"), "bBIOSDisableFlag")));
    EXPECT_EQ((std::vector<std::string>{
                  "0:ATTR_NAME_LU_CACHE_FLAGS=ATTR_VALUE_LU_CACHE_FLAGS_CACHE_LU",
                  "2:ATTR_NAME_LU_CACHE_FLAGS=ATTR_VALUE_LU_CACHE_FLAGS_DIRTY_DATA"}),
              bits(LdChild(config, "bLUCacheBits")));
    EXPECT_EQ((std::vector<std::string>{
                  "0:ATTR_NAME_LU_CACHE_STATE=ATTR_VALUE_LU_CACHE_STATE_GOOD",
                  "4:ATTR_NAME_LU_CACHE_STATE=ATTR_VALUE_LU_CACHE_STATE_DESTROYED"}),
              bits(LdChild(config, "bLUCacheState")));
    EXPECT_EQ("ATTR_NAME_LU_CACHING_ALGORITHM=ATTR_VALUE_LU_CACHING_ALGORITHM_REGIONAL",
              LdMeta(LdChild(config, "bLUCacheCachingAlgorithm")));
    EXPECT_EQ(
        "ATTR_NAME_LU_CACHE_WRITE_POLICY=ATTR_VALUE_LU_CACHE_WRITE_POLICY_WRITE_THROUGH_NO_LOADS",
        LdMeta(LdChild(config, "bLUCacheWritePolicy")));
    EXPECT_EQ("ATTR_NAME_DRIVE_TYPE_MIXING=ATTR_VALUE_DRIVE_TYPE_MIXING_SSD_ONLY",
              LdMeta(LdChild(config, "bDriveTypeMixFlag")));
}

TEST_F(LogicalDriveCollector, StatusMeaningsFromTheSimulatedFirmware) {
    Start(128);
    OnLogicalDrive(0, [](sim::LogicalDrive& ld) {
        ld.unitStatus = 3;
        ld.expandFailure = 0x81;
        ld.cacheFailure = 1;
        ld.mediaExchanged = 0;
        ld.unitFlags = 0xFF;
        // The value 2 is bit 1 alone, so the single entry expected below has the value "1".
        ld.managedSedVolumeFlags = 2;
        // A remap count other than zero brings the warning: drive 1 gets it with a count of 7,
        // drive 0 stays without a status.
        ld.remapCounts[1] = 7;
        ld.remapCounts[9] = 5;  // not a drive of the logical drive: no entry
        // The spare is listed as active and separately mapped to the drive it replaces. The
        // active-spare map thus ties entry 3 to drive 3 itself, while the two replace maps tie it
        // to drive 1.
        ld.activeSpares = {3};
        ld.spareToReplace[3] = 1;
    });
    const LdNode status = LdChild(Collect(raid1_), "LOGICAL_DRIVE_STATUS");
    const auto statusOf = [](const LdNode& n) { return LdField(n, ATTR_NAME_STATUS); };
    const LdNode unit = LdChild(status, "bUnitStatus");
    // The unit status is given as its plain number, whereas the expand failure below is translated
    // to a named reason.
    EXPECT_EQ(std::string(ATTR_NAME_STATUS) + "=3", LdMeta(unit));
    EXPECT_EQ("ATTR_VALUE_STATUS_WARNING", statusOf(unit));
    const LdNode expand = LdChild(status, "bExpandFailure");
    EXPECT_EQ(
        "ATTR_NAME_EXPAND_FAILURE_REASON=ATTR_VALUE_EXPAND_FAILURE_REASON_CACHE_BOARD_MISSING",
        LdMeta(expand));
    EXPECT_EQ("ATTR_VALUE_STATUS_CRITICAL", statusOf(expand));
    const std::vector<LdNode> cache = LdKids(LdChild(status, "bCacheFailure"));
    ASSERT_EQ(1u, cache.size());
    EXPECT_EQ("ATTR_NAME_FAILED_FROM_CACHE_DATA_LOSS=ATTR_VALUE_FAILED_FROM_CACHE_DATA_LOSS_TRUE",
              LdMeta(cache[0]));
    const std::vector<LdNode> media = LdKids(LdChild(status, "bMediaExchanged"));
    ASSERT_EQ(1u, media.size()) << "reported in both states";
    EXPECT_EQ("ATTR_NAME_MEDIA_EXCHANGE_READY=ATTR_VALUE_MEDIA_EXCHANGE_READY_FALSE",
              LdMeta(media[0]));
    // The clear state is reported as an entry, but without a severity.
    EXPECT_EQ("<none>", statusOf(media[0]));
    EXPECT_EQ(5u, LdKids(LdChild(status, "bUnitFlags")).size()) << "bits 5-7 have no meaning";
    const std::vector<LdNode> sed = LdKids(LdChild(status, "bManagedSEDVolumeFlags"));
    ASSERT_EQ(1u, sed.size());
    EXPECT_EQ("1", LdField(sed[0], ATTR_NAME_VALUE));
    EXPECT_EQ((std::vector<std::string>{"0>0", "1>1:ATTR_VALUE_STATUS_WARNING"}),
              LdEntries(LdChild(status, "pwBigRemapCount")));
    // Active spare 3 replaces drive 1: the entry's index is the spare, its key the replaced drive.
    EXPECT_EQ((std::vector<std::string>{"3>1"}), LdEntries(LdChild(status, "bSpareToReplaceMap")));
    EXPECT_EQ((std::vector<std::string>{"3>1"}),
              LdEntries(LdChild(status, "pbBigSpareToReplaceMap")));
    EXPECT_EQ((std::vector<std::string>{"3>3"}), LdEntries(LdChild(status, "pbBigActiveSpareMap")));
}

TEST_F(LogicalDriveCollector, UnitStatusSeverities) {
    Start(128);
    const struct {
        std::uint8_t code;
        const char* status;
    } cases[] = {{0, "<none>"},
                 {1, "ATTR_VALUE_STATUS_CRITICAL"},
                 {2, "<none>"},
                 {7, "ATTR_VALUE_STATUS_WARNING"},
                 {9, "ATTR_VALUE_STATUS_CRITICAL"},
                 {12, "ATTR_VALUE_STATUS_INFORMATIONAL"},
                 {13, "ATTR_VALUE_STATUS_CRITICAL"},
                 {14, "ATTR_VALUE_STATUS_INFORMATIONAL"},
                 {16, "<none>"}};
    for (const auto& c : cases) {
        // The code is a byte, which a stream would print as a character; the int makes the trace
        // show its number.
        SCOPED_TRACE(int{c.code});
        OnLogicalDrive(1, [&](sim::LogicalDrive& ld) { ld.unitStatus = c.code; });
        const LdNode unit =
            LdChild(LdChild(Collect(raid5_), "LOGICAL_DRIVE_STATUS"), "bUnitStatus");
        EXPECT_EQ(c.status, LdField(unit, ATTR_NAME_STATUS));
    }
}

TEST_F(LogicalDriveCollector, ExtendedMapsOnlyBeyond128Drives) {
    Start(128);
    LdNode root = Collect(raid1_);
    for (const char* added : {"bExtendedDriveAssignmentMap", "bExtendedSpareAssignmentMap"})
        EXPECT_FALSE(LdHas(LdChild(root, "LOGICAL_DRIVE_CONFIG"), added)) << added;
    for (const char* added :
         {"bExtendedDriveFailureMap", "wExtendedRemapCount", "bExtendedRedundantPathFailureMap"})
        EXPECT_FALSE(LdHas(LdChild(root, "LOGICAL_DRIVE_STATUS"), added)) << added;

    // 129 is the first size beyond the limit, so each map needs room for just one drive more than
    // before.
    Start(129);
    // The simulated firmware keeps the drives of a large controller in the extended maps only;
    // these report drives 4 and 127 in the 16-byte map too.
    Override("LOGICAL_DRIVE_CONFIG", "pbBigDriveAssignmentMap", 0x10, 0);
    // Byte 15 with 0x80 is bit 7, drive 15 * 8 + 7 = 127, the last one that a 16-byte map can
    // hold. The 0x10 in byte 0 is bit 4, drive 4.
    Override("LOGICAL_DRIVE_CONFIG", "pbBigDriveAssignmentMap", 0x80, 15);
    root = Collect(raid5_);
    const LdNode config = LdChild(root, "LOGICAL_DRIVE_CONFIG");
    std::vector<LdNode> members = LdKids(config);
    // Guards the subtraction below, which would wrap around on a shorter list.
    ASSERT_GE(members.size(), 2u);
    const LdNode data = members[members.size() - 2];
    EXPECT_EQ("bExtendedDriveAssignmentMap", LdField(data, ATTR_NAME_NAME));
    EXPECT_EQ("bExtendedSpareAssignmentMap", LdField(members.back(), ATTR_NAME_NAME));
    EXPECT_EQ("136", LdField(data, ATTR_NAME_SIZE));
    EXPECT_EQ((std::vector<std::string>{"4>4", "127>127", "128>128"}), LdEntries(data));
    EXPECT_EQ((std::vector<std::string>{"4>4", "127>127"}),
              LdEntries(LdChild(config, "pbBigDriveAssignmentMap")))
        << "drive 128 only below the extended map";

    const LdNode status = LdChild(root, "LOGICAL_DRIVE_STATUS");
    members = LdKids(status);
    ASSERT_GE(members.size(), 7u);
    const std::vector<std::string> order = {
        "bExtendedDriveFailureMap",        "bExtendedReplacementDriveMap",
        "bExtendedActiveSpareMap",         "bExtendedReplacedMarkedOKMap",
        "wExtendedSpareToReplaceMap",      "wExtendedRemapCount",
        "bExtendedRedundantPathFailureMap"};
    // A map with one bit per drive takes 17 bytes for 129 drives: 16 bytes cover drives 0 to 127
    // and one more holds drive 128.
    const std::vector<std::string> sizes = {"17", "17", "17", "17", "129", "129", "17"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Walks the last seven members from front to back, so both their order and their place at
        // the end of the structure are checked.
        const LdNode& member = members[members.size() - 7 + i];
        EXPECT_EQ(order[i], LdField(member, ATTR_NAME_NAME));
        EXPECT_EQ(sizes[i], LdField(member, ATTR_NAME_SIZE)) << order[i];
    }
    // The drive set holds drives 0-127 only: drive 128 gets no remap-count entry.
    EXPECT_EQ((std::vector<std::string>{"4>4", "127>127"}), LdEntries(members[members.size() - 2]));
}

TEST_F(LogicalDriveCollector, RebuildingDriveAssociations) {
    Start(1024);
    // Drive 300 does not fit in a byte, so only the word member names it, while drive 3 fits in
    // both. With no rebuilding drive neither member has an association, and the last case shows
    // that unit status 4 gives none even with a drive set.
    const struct {
        std::optional<std::uint16_t> drive;
        const char* byteKey;
        const char* wordKey;
        std::uint8_t unitStatus;
    } cases[] = {
        {300, "-", "300", 5}, {std::nullopt, "-", "-", 5}, {3, "3", "3", 5}, {300, "-", "-", 4}};
    for (const auto& c : cases) {
        // Joins drive and status into one number that is different for each case: drive 300 with
        // status 5 gives 30005, with status 4 it gives 30004.
        SCOPED_TRACE(c.drive.value_or(0xFFFF) * 100 + c.unitStatus);
        OnLogicalDrive(1, [&](sim::LogicalDrive& ld) {
            ld.unitStatus = c.unitStatus;
            ld.rebuildingDrive = c.drive;
        });
        const LdNode status = LdChild(Collect(raid5_), "LOGICAL_DRIVE_STATUS");
        EXPECT_EQ(c.byteKey, LdAssociation(LdChild(status, "bBigDriveRebuilding")));
        EXPECT_EQ(c.wordKey, LdAssociation(LdChild(status, "wExtendedDriveRebuilding")));
    }
}

TEST_F(LogicalDriveCollector, RefusedCommandsLeaveRecordsAndTheVisitGoesOn) {
    Start(128);
    // One refusal for each of the first four structures. The two VPD pages are not read by these
    // commands and must still arrive.
    for (const std::uint8_t opcode : {0x10, 0x50, 0x12, 0x5D})
        machine_->Inject(sim::Fault::Reject().OnBmic(opcode));
    const std::vector<std::string> expected = {
        "IDENTIFY_LOGICAL_DRIVE!", "LOGICAL_DRIVE_CONFIG!", "LOGICAL_DRIVE_STATUS!",
        "MIRROR_DRIVE_PAIR_INFO!", "VPD_PAGE_80",           "VPD_PAGE_83"};
    // Collect also expects the visit to report success, so refused reads must not turn into a
    // failed operation.
    EXPECT_EQ(expected, LdOutline(Collect(raid1_)));
}

TEST_F(LogicalDriveCollector, RefusedConfigurationEmptiesTheDriveSetOnly) {
    Start(128);
    // The reference visit has to come before the fault is injected.
    const LdNode before = Collect(raid1_);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x50));
    const LdNode after = Collect(raid1_);
    EXPECT_EQ("LOGICAL_DRIVE_CONFIG!", LdOutline(after)[1]);
    const LdNode status = LdChild(after, "LOGICAL_DRIVE_STATUS");
    // The drive set is taken from the configuration reply. Without it the member itself stays, but
    // no drive is picked for an entry.
    EXPECT_TRUE(LdKids(LdChild(status, "pwBigRemapCount")).empty());
    EXPECT_TRUE(LdKids(LdChild(LdChild(after, "MIRROR_DRIVE_PAIR_INFO"), "pwPairedDrive")).empty());
    // Everything else of the status is explained as before.
    const LdNode old = LdChild(before, "LOGICAL_DRIVE_STATUS");
    for (const char* member : {"bUnitStatus", "bMediaExchanged", "bCacheFailure", "bExpandFailure"})
        EXPECT_EQ(LdKids(LdChild(old, member)).size(), LdKids(LdChild(status, member)).size())
            << member;
    EXPECT_EQ(LdMeta(LdChild(old, "bUnitStatus")), LdMeta(LdChild(status, "bUnitStatus")));
}

TEST_F(LogicalDriveCollector, ExtendedMapOutsideTheReplyIsAddedEmpty) {
    Start(129);
    // 0xFFF0 is 65520, past the end of the reply. The member is still added and shows this offset,
    // with size 0 and an empty value.
    Override("LOGICAL_DRIVE_CONFIG", "wOffsetToExtendedDriveAssignmentMap", 0xFFF0);
    Override("LOGICAL_DRIVE_STATUS", "wOffsetToExtendedRemapCount", 0xFF00);
    const LdNode root = Collect(raid5_);
    const LdNode data =
        LdChild(LdChild(root, "LOGICAL_DRIVE_CONFIG"), "bExtendedDriveAssignmentMap");
    EXPECT_EQ("0", LdField(data, ATTR_NAME_SIZE));
    EXPECT_EQ("", LdField(data, ATTR_NAME_VALUE));
    EXPECT_EQ("65520", LdField(data, ATTR_NAME_OFFSET));
    EXPECT_TRUE(LdKids(data).empty());
    // A misplaced map affects just itself: its neighbour in the same structure keeps its full
    // size.
    EXPECT_EQ("136",
              LdField(LdChild(LdChild(root, "LOGICAL_DRIVE_CONFIG"), "bExtendedSpareAssignmentMap"),
                      ATTR_NAME_SIZE));
    EXPECT_EQ("0", LdField(LdChild(LdChild(root, "LOGICAL_DRIVE_STATUS"), "wExtendedRemapCount"),
                           ATTR_NAME_SIZE));
}

TEST_F(LogicalDriveCollector, ImplausibleStatedLengthIsNotLearned) {
    Start(129);
    Override("LOGICAL_DRIVE_CONFIG", "dwTotalStructureLength", 0xFFFFFFFF);
    const std::uint64_t mark = machine_->Log().Mark();
    const LdNode root = Collect(raid5_);
    EXPECT_EQ("LOGICAL_DRIVE_CONFIG", LdOutline(root)[1]) << "read with its default length";
    // The transfer sizes are reached through the controller's BMICDevice base. The cast is
    // unchecked and valid because Start creates controller_ as an ArrayController.
    BMICDevice& transport = static_cast<Schema::ArrayController&>(*controller_);
    EXPECT_EQ(0u, transport.GetTransferSize(0x50)) << "nothing remembered";
    EXPECT_NE(0u, transport.GetTransferSize(0x12)) << "a plausible length is learned";
    const auto sent = machine_->Log().BmicSince(0x50, mark);
    ASSERT_EQ(2u, sent.size()) << "the probe, then the read";
    Collect(raid5_);
    // The mark is still the one from before the first visit, so the count adds up: two commands
    // from each of two visits. Had the length been remembered, the second visit would have needed
    // fewer.
    EXPECT_EQ(4u, machine_->Log().BmicSince(0x50, mark).size()) << "each visit probes again";
}

TEST_F(LogicalDriveCollector, DriveWithoutANumberSendsNothing) {
    Start(128);
    // The texts cover an empty value, a non-number, a negative number, and 65536, which is one
    // above the largest 16-bit drive number.
    for (const char* number : {"", "x1", "65536", "-1"}) {
        SCOPED_TRACE(number);
        raid1_->SetAttributeFromString(ATTR_NAME_DRIVE_NUMBER, number);
        const std::uint64_t mark = machine_->Log().Mark();
        const LdNode root = Collect(raid1_);
        EXPECT_EQ(0u, root->ChildCount());
        // No opcode filter here: neither the structure commands nor the VPD reads may be sent. The
        // visit still reports success, which Collect checks.
        EXPECT_TRUE(machine_->Log().Since(mark).empty());
    }
}

}  // namespace
