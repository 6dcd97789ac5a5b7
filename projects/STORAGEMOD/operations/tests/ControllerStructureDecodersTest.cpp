// The controller structure decoders against a simulated controller: cache configuration status,
// power modes, online firmware activation, out-of-band interface and manufacturing data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/tests/FeaturePageTestSupport.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using fptest::FpChildren;
using fptest::FpEntries;
using fptest::FpKey;
using fptest::FpNames;
using Operations::ReadDeviceDiagnosticInfo;
using SdNode = ReadDeviceDiagnosticInfo::Node;

// The tests reach this controller by its id c1, both for the simulator side and for the device
// address. It has one physical drive and no logical drives, so the logical drives that the
// decoders list come from the device tree built in SetUp. The activation test depends on
// validateFailure and breaks its bits down.
constexpr char kStructureDecodersConfig[] = R"({
  "name": "structure-decoders",
  "controllers": [
    {"id": "c1", "model": "ZK RA-840", "serial": "ZKTSTR01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxLogicalDrives": 64,
     "cache": {"mib": 2048},
     "activation": {"enabled": true, "validateFailure": 1153},
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]}
  ]
})";

// A decoder adds its structure nodes below the parent it is given, so a test that wants to index
// the children from zero starts each decode with a fresh root.
SdNode NewRoot() {
    return SdNode(new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA,
                                               Core::AttributeValue(Core::AttributeMap())));
}

// "label:text[:status]" of a member's own meta value; "<none>" without one.
std::string MemberMeta(const SdNode& structure, const char* member) {
    // The node found is used directly, so ask for members that the structure is expected to have.
    const SdNode node = ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
    // The map has to be a named local, because the iterators and the pair pointer taken below
    // point into it.
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto meta = map.Find(ATTR_NAME_META_VALUE);
    if (meta == map.End()) return "<none>";
    // The meta value is itself a pair, with the label first and the text second. Get gives null
    // for another type, and the marker text then makes the comparison fail readably instead of
    // crashing.
    const Core::Attribute* pair = meta->second.Get<Core::Attribute>();
    if (pair == nullptr) return "<not a pair>";
    std::string text = pair->first + ":" + pair->second.ToString();
    // The status is added only when the member has one, so an expectation that ends after the text
    // also proves that no status was set.
    const auto status = map.Find(ATTR_NAME_STATUS);
    if (status != map.End()) text += ":" + status->second.ToString();
    return text;
}

// Zero means that the member was decoded without entries below it.
std::size_t MemberChildCount(const SdNode& structure, const char* member) {
    return FpChildren(ReadDeviceDiagnosticInfo::FindChildByName(structure, member)).size();
}

// A 512-byte cache status reply with the given little-endian fields.
std::vector<std::uint8_t> CacheReply(
    std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint32_t>> words16) {
    // Bytes that no pair names stay zero. Each pair writes the low 16 bits of its value, low byte
    // first: {9, 300} puts 0x2C at offset 9 and 0x01 at offset 10. A 32-bit field therefore takes
    // two pairs, two offsets apart, and offset + 1 must be below size.
    std::vector<std::uint8_t> bytes(size, 0);
    for (const auto& [offset, value] : words16) {
        bytes[offset] = static_cast<std::uint8_t>(value);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

// Holds two views of one controller: the simulated one that answers commands, and the schema
// device whose tree supplies the logical drives. Tests change replies on the first through
// SetField or injected faults, and change attributes on the second. The fixture is rebuilt for
// each test, so neither kind of change reaches the next one.
class StructureDecoders : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadConfig(kStructureDecodersConfig);
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("c1"), 64, 128, "c1"));
        root_->ReceiveDevice(controller_);
        // The numbers leave gaps on purpose for the map tests: drive 2 is missing although its bit
        // can be set, and drive 40 lies past the end of a 32-bit map.
        for (std::uint16_t n : {0, 1, 5, 40})
            controller_->ReceiveDevice(Core::DevicePtr(new Schema::LogicalDrive(n, "")));
    }
    // The cast is to a reference, so a device of another type throws std::bad_cast here instead of
    // yielding a null pointer.
    BMICDevice& Transport() { return dynamic_cast<BMICDevice&>(*controller_); }
    template <typename T>
    void SetField(const char* structure, const char* field, T value) {
        // The override belongs to the simulated controller and lasts for later reads: the backup
        // test sets its fields once and decodes them twice. A test that loops over cases must
        // therefore set again each field that differs between them.
        OnController("c1", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, static_cast<std::uint64_t>(value));
        });
    }
    SdNode DecodeCache() {
        const SdNode parent = NewRoot();
        operation_.DecodeCacheConfigStatus(Transport(), parent);
        const std::vector<SdNode> kids = FpChildren(parent);
        // EXPECT is needed because ASSERT macros return void and cannot be used in a function that
        // returns a node. The fallback below gives the caller an empty node, so a missing
        // structure shows up as failed comparisons and not as an index past the end.
        EXPECT_EQ(1u, kids.size());
        return kids.empty() ? NewRoot() : kids[0];
    }

    ReadDeviceDiagnosticInfo operation_;
    Core::DevicePtr root_, controller_;
};

TEST_F(StructureDecoders, CacheMapShowsExistingLogicalDrivesOnly) {
    // 0x6 sets bits 1 and 2, and a set bit means disabled. The entries follow the drives in the
    // tree, not the bits: drive 1 is shown disabled, drives 0 and 5 enabled, and bit 2 yields
    // nothing.
    SetField("CACHE_CONFIG_STATUS", "dwCacheDisabledMap", 0x6);
    const SdNode cache = DecodeCache();
    EXPECT_EQ("CACHE_CONFIG_STATUS", FpKey(cache, ATTR_NAME_NAME));
    // An entry reads as bit position, raw value, label and text. Single-bit map entries carry no
    // raw value, which shows as <absent>; the backup flags and I2C fields further down do carry
    // one.
    EXPECT_EQ((std::vector<std::string>{
                  "0:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED",
                  "1:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED",
                  "5:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"}),
              FpEntries(cache, "dwCacheDisabledMap"))
        << "bit 2 is set but drive 2 does not exist; drive 40 is beyond the 32-bit map";
    const SdNode first =
        FpChildren(ReadDeviceDiagnosticInfo::FindChildByName(cache, "dwCacheDisabledMap"))[0];
    // The key pointer below points into this copy, so the copy must outlive it.
    const Core::AttributeMap map = first->GetValue().ToAttributeMap();
    const Core::AttributeMap* key =
        map.Find(ATTR_NAME_ASSOCIATION)->second.Get<Core::AttributeMap>();
    ASSERT_NE(nullptr, key);
    // Only the number of key parts is compared, not their contents.
    EXPECT_EQ(ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(0).Size(), key->Size());

    // A controller outside any tree searches nothing: no drive node, the rest decoded.
    Schema::ArrayController lone(AdapterAddress("c1"), 32, 128, "c1");
    const SdNode parent = NewRoot();
    operation_.DecodeCacheConfigStatus(lone, parent);
    ASSERT_EQ(1u, FpChildren(parent).size());
    // The member itself is still there and merely has no entries below it.
    EXPECT_EQ(0u, MemberChildCount(FpChildren(parent)[0], "dwCacheDisabledMap"));
    EXPECT_EQ("<none>", MemberMeta(FpChildren(parent)[0], "bExtendedCacheDisabledMap"));
}

TEST_F(StructureDecoders, CacheSizesCountBlocksByTheShiftFactor) {
    struct Case {
        int shift;
        const char* read;
    };
    // With shift factor 10 a count of 1 becomes 2048 and a count of 3 becomes 6144, which is 2048
    // per unit. With 0 and with 9 the same counts give 2 and 6, so 9 is not applied as a power of
    // two but handled like 0.
    for (const Case& c : {Case{10, "2048"}, Case{0, "2"}, Case{9, "2"}}) {
        SCOPED_TRACE(c.shift);
        SetField("CACHE_CONFIG_STATUS", "wReadCacheSize", 1);
        SetField("CACHE_CONFIG_STATUS", "wTotalMemorySize", 3);
        SetField("CACHE_CONFIG_STATUS", "bMemorySizeShiftFactor", c.shift);
        const SdNode cache = DecodeCache();
        EXPECT_EQ(std::string("ATTR_NAME_CACHE_SIZE_READ:") + c.read,
                  MemberMeta(cache, "wReadCacheSize"));
        EXPECT_EQ(std::string("ATTR_NAME_CACHE_SIZE_TOTAL:") + (c.shift == 10 ? "6144" : "6"),
                  MemberMeta(cache, "wTotalMemorySize"));
    }
}

TEST_F(StructureDecoders, ExtendedMapIsReadWhereTheDeviceAnnouncesItWithinTheReply) {
    // Drive 40 is bit 0 of byte 305 of a map at offset 300; drive 1 sits in byte 300.
    std::vector<std::uint8_t> reply = CacheReply(512, {{9, 300}, {20, 64}, {24, 10}, {0, 0x2}});
    // Set bits mean disabled here too, so drives 1 and 40 must come out disabled, while drives 0
    // and 5, whose bits stay clear, come out enabled.
    reply[300] = 0x02;
    reply[305] = 0x01;
    // The raw reply takes the place of the simulator's own answer to this opcode and stays in
    // force until ClearFaults, which is why the later parts of the test clear it before they
    // inject the next one.
    machine_->Inject(sim::Fault::Raw(reply).OnBmic(0xC1));
    const SdNode cache = DecodeCache();
    // The extended map is the last member of the structure when it is present. The final check of
    // this test relies on the same position to show that it is missing.
    const SdNode extended = FpChildren(cache).back();
    EXPECT_EQ("bExtendedCacheDisabledMap", FpKey(extended, ATTR_NAME_NAME));
    // The size counts bits, one for each logical drive that the reply announces at offset 20.
    EXPECT_EQ("64", FpKey(extended, ATTR_NAME_SIZE));
    EXPECT_EQ("300", FpKey(extended, ATTR_NAME_OFFSET));
    EXPECT_EQ("BYTE []", FpKey(extended, ATTR_NAME_TYPE));
    EXPECT_EQ((std::vector<std::string>{
                  "0:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED",
                  "1:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED",
                  "5:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED",
                  "40:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED"}),
              FpEntries(cache, "bExtendedCacheDisabledMap"));
    EXPECT_EQ(3u, MemberChildCount(cache, "dwCacheDisabledMap"))
        << "drive 40 only in the extended map";

    // Fixed length 9: the 32-bit map from offset 0, whatever the offset bytes say.
    machine_->ClearFaults();
    // The value at offset 24 selects the form of the map: 10 above led to the announced offset, 9
    // leads to the fixed 32-bit map.
    machine_->Inject(sim::Fault::Raw(CacheReply(512, {{9, 77}, {20, 64}, {24, 9}})).OnBmic(0xC1));
    const SdNode legacy = DecodeCache();
    // The size is 32 although the reply still announces 64 drives. The offset is shown as
    // announced, 77, even though the map is read from 0.
    EXPECT_EQ("32", FpKey(FpChildren(legacy).back(), ATTR_NAME_SIZE));
    EXPECT_EQ("77", FpKey(FpChildren(legacy).back(), ATTR_NAME_OFFSET));

    // An offset that points past the reply: no member, nothing read beyond it (ASan).
    machine_->ClearFaults();
    // 0xFFF0 is 65520, far beyond the 512 bytes of this reply, so no part of the map could be
    // read.
    machine_->Inject(
        sim::Fault::Raw(CacheReply(512, {{9, 0xFFF0}, {20, 64}, {24, 10}})).OnBmic(0xC1));
    const SdNode outside = DecodeCache();
    EXPECT_NE("bExtendedCacheDisabledMap", FpKey(FpChildren(outside).back(), ATTR_NAME_NAME));
}

// 65535 is the largest count a 16-bit field can hold. A 16-bit loop counter that runs up to and
// including it would wrap to zero and never finish, so a decode that returns at all is part of the
// result.
TEST_F(StructureDecoders, LongStructureWithTheLargestDriveCountEnds) {
    // 65535 logical drives: an 8192-byte map in a reply the device announces longer than 512.
    constexpr std::size_t kLong = 8400;
    // The map starts at 200 and needs 8192 bytes, so it ends at 8392 and just fits into the 8400
    // bytes of the reply.
    std::vector<std::uint8_t> reply = CacheReply(kLong, {{9, 200}, {20, 0xFFFF}, {24, 10}});
    // The announced length is little-endian from offset 16: 8400 is 0x20D0, giving 0xD0 here and
    // 0x20 in the next byte. The two bytes above them stay zero.
    reply[16] = kLong & 0xFF;
    reply[17] = kLong >> 8;
    reply[200 + 5] = 0x01;  // drive 40
    machine_->Inject(sim::Fault::Raw(reply).OnBmic(0xC1));
    // The mark limits the log to the commands that this decode sends.
    const std::uint64_t mark = machine_->Log().Mark();
    const SdNode cache = DecodeCache();
    std::vector<std::uint32_t> lengths;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark))
        if (r.bmicOpcode == 0xC1) lengths.push_back(r.length);
    // The first read asks for 512 bytes, learns the announced length from that reply and is
    // followed by one read of the full length.
    EXPECT_EQ((std::vector<std::uint32_t>{512, kLong}), lengths);
    const SdNode extended = FpChildren(cache).back();
    // 65535 bits are rounded up to 8192 whole bytes, which is 65536 bits.
    EXPECT_EQ("65536", FpKey(extended, ATTR_NAME_SIZE));
    // Only the four drives in the tree get an entry, however many the reply announces.
    EXPECT_EQ(4u, FpChildren(extended).size());
    EXPECT_EQ("40:<absent>:ATTR_NAME_ARRAY_ACCELERATOR:ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED",
              FpEntries(cache, "bExtendedCacheDisabledMap").back());
}

TEST_F(StructureDecoders, AnnouncedLengthsOutsideTheCommandsRangeAreNotFollowed) {
    // Too short a claim never shrinks the read; a claim past 16 bits is held at 65535.
    struct Case {
        std::uint32_t announced;
        std::uint32_t second;
    };
    // The second member is the length expected after the first read: a claim of 100 keeps it at
    // 512, and 0x7FFFFFFF brings it to 65535.
    for (const Case& c : {Case{100, 512}, Case{0x7FFFFFFF, 0xFFFF}}) {
        SCOPED_TRACE(c.announced);
        // The 32-bit length is split over two 16-bit pairs: 0x7FFFFFFF becomes 0xFFFF at offset 16
        // and 0x7FFF at offset 18.
        std::vector<std::uint8_t> reply =
            CacheReply(512, {{16, c.announced & 0xFFFF}, {18, c.announced >> 16}});
        machine_->ClearFaults();
        machine_->Inject(sim::Fault::Raw(reply).OnBmic(0xC1));
        BMICDevice& transport = Transport();
        // The transport remembers a transfer size for each opcode. Resetting it makes every case
        // begin with the 512-byte read, whatever the case before it left behind.
        transport.SetTransferSize(0xC1, 0);
        const std::uint64_t mark = machine_->Log().Mark();
        const SdNode parent = NewRoot();
        operation_.DecodeCacheConfigStatus(transport, parent);
        // The second decode shows what was remembered. After the large claim it asks for 65535
        // bytes straight away, giving 512, 65535, 65535 in total; after the short claim both
        // decodes read 512 once.
        operation_.DecodeCacheConfigStatus(transport, parent);
        std::vector<std::uint32_t> lengths;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark))
            if (r.bmicOpcode == 0xC1) lengths.push_back(r.length);
        const std::vector<std::uint32_t> expected =
            c.second == 512 ? std::vector<std::uint32_t>{512, 512}
                            : std::vector<std::uint32_t>{512, c.second, c.second};
        EXPECT_EQ(expected, lengths);
        // Each decode adds its own structure node, so two decodes into one parent leave two.
        EXPECT_EQ(2u, FpChildren(parent).size());
    }
}

TEST_F(StructureDecoders, CacheHealthMembersTellWhyTheCacheIsOff) {
    struct Case {
        std::uint32_t status;
        int code;
        int nvram;
        std::string disable;
        std::string load;
    };
    // The disable code is shown only while status bit 1 or 2 is set: the last row repeats code 16
    // from the first, but 0x80040001 sets bits 0, 18 and 31, so nothing appears. The load status
    // is independent of these bits and is left out at zero. 0x41 and 0x01 share bit 0 yet name
    // different errors, so the text cannot come from that bit alone.
    const Case cases[] = {
        {0x6, 16, 0x41,
         "ATTR_NAME_CACHE_STATE_DISABLE_CODE:ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_"
         "DEPRECATED:ATTR_VALUE_STATUS_CRITICAL",
         "ATTR_NAME_NVRAM_LOAD_STATUS:ATTR_VALUE_NVRAM_LOAD_STATUS_CHECKSUM_ERROR:ATTR_VALUE_"
         "STATUS_WARNING"},
        {0x2, 10, 0x01,
         "ATTR_NAME_CACHE_STATE_DISABLE_CODE:ATTR_VALUE_CACHE_STATE_DISABLE_CODE_KPW_ENABLER_"
         "MISSING:ATTR_VALUE_STATUS_WARNING",
         "ATTR_NAME_NVRAM_LOAD_STATUS:ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE:ATTR_VALUE_"
         "STATUS_CRITICAL"},
        {0x4, 40, 0,
         "ATTR_NAME_CACHE_STATE_DISABLE_CODE:ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_"
         "DEPRECATED:ATTR_VALUE_STATUS_WARNING",
         "<none>"},
        {0x80040001, 16, 0, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SetField("CACHE_CONFIG_STATUS", "dwStatus", c.status);
        SetField("CACHE_CONFIG_STATUS", "wCacheDisableCode", c.code);
        SetField("CACHE_CONFIG_STATUS", "bNVRAMLoadStatus", c.nvram);
        const SdNode cache = DecodeCache();
        EXPECT_EQ(c.disable, MemberMeta(cache, "wCacheDisableCode"));
        EXPECT_EQ(c.load, MemberMeta(cache, "bNVRAMLoadStatus"));
        // 0x6 is the one case here with both disable bits set, so it checks that each of them gets
        // its own entry.
        if (c.status == 0x6) {
            EXPECT_EQ(
                (std::vector<std::string>{
                    "1:<absent>:ATTR_NAME_CACHE_FLAG:ATTR_VALUE_CACHE_FLAG_TEMPORARILY_DISABLED",
                    "2:<absent>:ATTR_NAME_CACHE_FLAG:ATTR_VALUE_CACHE_FLAG_PERMANENTLY_DISABLED"}),
                FpEntries(cache, "dwStatus"));
        }
        if (c.status == 0x80040001) {
            // Bit 0 is the one entry that remains.
            EXPECT_EQ(1u, MemberChildCount(cache, "dwStatus")) << "bits 18 and 31 have no meaning";
        }
    }
}

TEST_F(StructureDecoders, BackupMembersOnlyBehindTheAdaptersSupport) {
    // 0x8101 sets bits 0, 8 and 15. Once the adapter supports the member, bits 0 and 15 are listed
    // and bit 8 gives no entry.
    SetField("CACHE_CONFIG_STATUS", "wBackupHardwareError", 0x8101);
    // With zero flags, bits 0 and 1 are still both reported, each with raw value 0 and the text
    // for its clear state. Zero is therefore a meaningful value here, unlike in the maps that list
    // set bits only.
    SetField("CACHE_CONFIG_STATUS", "bGreenBackupFlags", 0);
    SetField("CACHE_CONFIG_STATUS", "bRequiredBackupPowerType", 4);
    const SdNode closed = DecodeCache();
    // Without the support attribute both members stay in the structure but have no entries. The
    // required power type below does not depend on the attribute, and type 4 gives the unknown
    // text.
    EXPECT_EQ(0u, MemberChildCount(closed, "wBackupHardwareError"));
    EXPECT_EQ(0u, MemberChildCount(closed, "bGreenBackupFlags"));
    EXPECT_EQ("ATTR_NAME_REQUIRED_BACKUP_POWER_TYPE:ATTR_VALUE_REQUIRED_BACKUP_POWER_TYPE_UNKNOWN",
              MemberMeta(closed, "bRequiredBackupPowerType"));

    // Support is read from the schema device, not from the reply, so setting this attribute is
    // enough to open the members while the reply stays the same.
    controller_->SetAttribute(
        "ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED",
        Core::AttributeValue("ATTR_VALUE_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED_TRUE"));
    const SdNode open = DecodeCache();
    EXPECT_EQ((std::vector<std::string>{
                  "0:<absent>:ATTR_NAME_BACKUP_HARDWARE_ERROR:ATTR_VALUE_BACKUP_HARDWARE_ERROR_NOT_"
                  "RESPONDING",
                  "15:<absent>:ATTR_NAME_BACKUP_HARDWARE_ERROR:ATTR_VALUE_BACKUP_HARDWARE_ERROR_"
                  "UNKNOWN_ERROR"}),
              FpEntries(open, "wBackupHardwareError"));
    EXPECT_EQ((std::vector<std::string>{
                  "0:0:ATTR_NAME_GREEN_BACKUP_FLAGS:ATTR_VALUE_GREEN_BACKUP_FLAGS_PRESERVATION_"
                  "DISABLED",
                  "1:0:ATTR_NAME_GREEN_BACKUP_FLAGS:ATTR_VALUE_GREEN_BACKUP_FLAGS_PRESERVATION_NOT_"
                  "SET"}),
              FpEntries(open, "bGreenBackupFlags"));

    // A refused read leaves the failure node alone.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xC1));
    const SdNode parent = NewRoot();
    operation_.DecodeCacheConfigStatus(Transport(), parent);
    // A refused read still leaves one node with the name of the structure. The missing size tells
    // it apart from a decoded one.
    ASSERT_EQ(1u, FpChildren(parent).size());
    EXPECT_EQ("CACHE_CONFIG_STATUS", FpKey(FpChildren(parent)[0], ATTR_NAME_NAME));
    EXPECT_EQ("<absent>", FpKey(FpChildren(parent)[0], ATTR_NAME_SIZE));
}

TEST_F(StructureDecoders, PowerModesAndWarnings) {
    // Each field is a bit map. 4 is bit 2; 0xB is bits 0, 1 and 3, of which bit 3 has no entry;
    // 0x51 is bits 0, 4 and 6, of which bit 6 has none; 7 is bits 0 to 2.
    SetField("GET_POWER_MODE", "dwPowerModeOperational", 4);
    SetField("GET_POWER_MODE", "dwPowerModeConfigured", 0xB);
    SetField("GET_POWER_MODE", "dwWarningMap", 0x51);
    SetField("GET_POWER_MODE", "dwSurvivalModeThresholds", 7);
    const std::uint64_t mark = machine_->Log().Mark();
    const SdNode parent = NewRoot();
    operation_.DecodePowerMode(Transport(), parent);
    // Both reads share the opcode, so the default read goes with the length the first one used.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
    // The command parameter tells the two reads apart: 1 asks for the current structure and 3 for
    // the default one.
    for (const sim::CommandRecord& r : machine_->Log().Since(mark))
        if (r.bmicOpcode == 0xEE) sent.emplace_back(r.bmicParameter, r.length);
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 17}, {3, 17}}), sent);
    // This must be an ASSERT, because the children are indexed by position from here on.
    ASSERT_EQ((std::vector<std::string>{"GET_POWER_MODE", "GET_DEFAULT_POWER_MODE"}),
              FpNames(parent));
    const SdNode mode = FpChildren(parent)[0];
    EXPECT_EQ((std::vector<std::string>{
                  "2:<absent>:Pending Power Mode:ATTR_VALUE_POWER_MODE_PERFORMANT"}),
              FpEntries(mode, "dwPowerModeOperational"));
    EXPECT_EQ((std::vector<std::string>{
                  "0:<absent>:Current Power Mode:ATTR_VALUE_POWER_MODE_LOW",
                  "1:<absent>:Current Power Mode:ATTR_VALUE_POWER_MODE_LOW_AUTOMATED"}),
              FpEntries(mode, "dwPowerModeConfigured"));
    EXPECT_EQ((std::vector<std::string>{
                  "0:<absent>:Power Mode Warning Map:ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_"
                  "REQUIRED_NO_REASON",
                  "4:<absent>:Power Mode Warning Map:ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_"
                  "REQUIRED_POWER_SAVINGS"}),
              FpEntries(mode, "dwWarningMap"));
    EXPECT_EQ(
        (std::vector<std::string>{"0:<absent>:Survival Mode Thresholds:sThresholdsEnabled",
                                  "1:<absent>:Survival Mode Thresholds:sWarningThresholdEnabled",
                                  "2:<absent>:Survival Mode Thresholds:sCriticalThresholdEnabled"}),
        FpEntries(mode, "dwSurvivalModeThresholds"));
    EXPECT_EQ((std::vector<std::string>{
                  "2:<absent>:Default Power Mode:ATTR_VALUE_POWER_MODE_PERFORMANT"}),
              FpEntries(FpChildren(parent)[1], "bDefaultPowerMode"));

    // 0x82: bit 1 with its warning, then bit 7; 0x40 alone nothing.
    SetField("GET_POWER_MODE", "dwWarningMap", 0x82);
    const SdNode warm = NewRoot();
    operation_.DecodePowerMode(Transport(), warm);
    const SdNode map =
        ReadDeviceDiagnosticInfo::FindChildByName(FpChildren(warm)[0], "dwWarningMap");
    ASSERT_EQ(2u, FpChildren(map).size());
    // The value of an entry is its bit number, not the mask: 0x82 gives 1 and 7.
    EXPECT_EQ("1", FpKey(FpChildren(map)[0], ATTR_NAME_VALUE));
    EXPECT_EQ("ATTR_VALUE_STATUS_WARNING", FpKey(FpChildren(map)[0], ATTR_NAME_STATUS));
    EXPECT_EQ("7", FpKey(FpChildren(map)[1], ATTR_NAME_VALUE));
    // A warning status is set per bit, so the entry for bit 7 must not take over the one from bit
    // 1.
    EXPECT_EQ("<absent>", FpKey(FpChildren(map)[1], ATTR_NAME_STATUS));
    SetField("GET_POWER_MODE", "dwWarningMap", 0x40);
    const SdNode cold = NewRoot();
    operation_.DecodePowerMode(Transport(), cold);
    EXPECT_EQ(0u, MemberChildCount(FpChildren(cold)[0], "dwWarningMap"));
}

TEST_F(StructureDecoders, AFailedPowerModeReadStillSendsTheDefault) {
    // The second argument restricts the fault to parameter 1. The default read uses the same
    // opcode with parameter 3 and is still answered.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xEE, 1));
    const SdNode parent = NewRoot();
    operation_.DecodePowerMode(Transport(), parent);
    ASSERT_EQ((std::vector<std::string>{"GET_POWER_MODE", "GET_DEFAULT_POWER_MODE"}),
              FpNames(parent));
    EXPECT_EQ("<absent>", FpKey(FpChildren(parent)[0], ATTR_NAME_SIZE)) << "the failure node";
    EXPECT_EQ("1", FpKey(FpChildren(parent)[1], ATTR_NAME_SIZE));
    EXPECT_EQ(1u, MemberChildCount(FpChildren(parent)[1], "bDefaultPowerMode"));
}

TEST_F(StructureDecoders, ActivationValidationNamesItsFailureBits) {
    // validateFailure 1153 = 0x481: byte 1 0x81, byte 2 0x04.
    const SdNode parent = NewRoot();
    // The two structures come from separate commands and are added in call order, so index 0 is
    // the initiate status and index 1 the validation response.
    operation_.DecodeOFAInitiateStatus(*controller_, parent);
    operation_.DecodeOFAResponse(*controller_, parent);
    ASSERT_EQ((std::vector<std::string>{"OFA_INITIATE_STATUS_DATA", "OFA_RESPONSE_DATA"}),
              FpNames(parent));
    for (const SdNode& member : FpChildren(FpChildren(parent)[0]))
        EXPECT_TRUE(FpChildren(member).empty());
    // Bits are numbered across the bytes: 0x81 in byte 1 gives bits 0 and 7, and 0x04 in byte 2 is
    // its bit 2, which becomes 8 + 2 = 10.
    EXPECT_EQ(
        (std::vector<std::string>{
            "0:<absent>:ATTR_NAME_OFA_VALIDATE_FAILURE_REASON:ATTR_VALUE_OFA_VALIDATE_FAILURE_"
            "REASON_NOT_ENABLED",
            "7:<absent>:ATTR_NAME_OFA_VALIDATE_FAILURE_REASON:ATTR_VALUE_OFA_VALIDATE_FAILURE_"
            "REASON_COMPONENT_REQUIRES_REBOOT",
            "10:<absent>:ATTR_NAME_OFA_VALIDATE_FAILURE_REASON:ATTR_VALUE_OFA_VALIDATE_"
            "FAILURE_REASON_ALREADY_RUNNING"}),
        FpEntries(FpChildren(parent)[1], "bFailureReason"));

    // Bits 14 and 15 (byte 2 0xC0) and byte 3 have no meaning.
    OnController("c1", [](sim::Controller& c) {
        // Byte 1 is cleared too, so a named reason left over from the configuration cannot hide
        // the result for bits 14 and 15.
        c.activation.validateReasons1 = 0;
        c.activation.validateReasons2 = 0xC0;
    });
    // Only the initiate status command is refused. The response must still be decoded after it,
    // which shows that one failure does not stop the other read.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xD4, 3));
    const SdNode second = NewRoot();
    operation_.DecodeOFAInitiateStatus(*controller_, second);
    operation_.DecodeOFAResponse(*controller_, second);
    ASSERT_EQ((std::vector<std::string>{"OFA_INITIATE_STATUS_DATA", "OFA_RESPONSE_DATA"}),
              FpNames(second));
    EXPECT_EQ("<absent>", FpKey(FpChildren(second)[0], ATTR_NAME_SIZE)) << "the failure node";
    EXPECT_EQ(0u, MemberChildCount(FpChildren(second)[1], "bFailureReason"));
}

TEST_F(StructureDecoders, OutOfBandInterfacesAndTheirI2CFields) {
    struct Case {
        int active, activeConfig, pending, pendingConfig;
        std::string activeMeta;
        std::vector<std::string> activeFields;
        std::size_t pendingFields;
    };
    // The prefix is common to the I2C entries of both interface types, so the MCTP case uses it as
    // well.
    const std::string pbsi = ":ATTR_NAME_I2C_CONFIG:ATTR_VALUE_I2C_CONFIG_";
    // The interface decides how its configuration byte is split. For interface 1, 0x0B is speed 3
    // in bits 0-2 and 1 in bit 3; 0xF7 gives 7, which is invalid, and 0, with the upper bits
    // ignored. For interface 2, 0x1E is 2 in bits 0-1 and 1 in each of bits 2, 3 and 4, so four
    // fields. Interfaces 0, 3 and 0xFF give no fields whatever the byte holds, while a zero byte
    // for interface 1 still gives two.
    const Case cases[] = {
        {1,
         0x0B,
         2,
         0x1E,
         "ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE:ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_PBSI",
         {"0-2:3" + pbsi + "CLOCK_SPEED_400KHZ", "3:1" + pbsi + "CLOCK_STRETCHING_ENABLED"},
         4},
        {1,
         0xF7,
         0xFF,
         0,
         "ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE:ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_PBSI",
         {"0-2:7:ATTR_NAME_I2C_CONFIG:Invalid", "3:0" + pbsi + "CLOCK_STRETCHING_DISABLED"},
         0},
        {2,
         0x1E,
         0,
         0,
         "ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE:ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP",
         {"0-1:2" + pbsi + "SMBUS_DEVICE_TYPE_ARP", "2:1" + pbsi + "VDM_DISCOVERY_NOTIFY_FALSE",
          "3:1" + pbsi + "USE_STATIC_EIDS_TRUE", "4:1" + pbsi + "SMBUS_CHANNEL_ENABLED_TRUE"},
         0},
        {3, 0x0B, 1, 0, "ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE:Invalid", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        SetField("OOB_MESSAGE_INTERFACE", "bActiveInterface", c.active);
        SetField("OOB_MESSAGE_INTERFACE", "bActiveI2CConfig", c.activeConfig);
        SetField("OOB_MESSAGE_INTERFACE", "bPendingInterface", c.pending);
        SetField("OOB_MESSAGE_INTERFACE", "bPendingI2CConfig", c.pendingConfig);
        const SdNode parent = NewRoot();
        operation_.DecodeOOBMessageInterface(*controller_, parent);
        ASSERT_EQ((std::vector<std::string>{"OOB_MESSAGE_INTERFACE"}), FpNames(parent));
        const SdNode oob = FpChildren(parent)[0];
        EXPECT_EQ(c.activeMeta, MemberMeta(oob, "bActiveInterface"));
        EXPECT_EQ(c.activeFields, FpEntries(oob, "bActiveI2CConfig"));
        EXPECT_EQ(c.pendingFields, MemberChildCount(oob, "bPendingI2CConfig"));
    }
    // The fault matches opcode and parameter together, so only this structure's read is refused.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x80, 0x60000));
    const SdNode failed = NewRoot();
    operation_.DecodeOOBMessageInterface(*controller_, failed);
    ASSERT_EQ((std::vector<std::string>{"OOB_MESSAGE_INTERFACE"}), FpNames(failed));
    EXPECT_EQ("<absent>", FpKey(FpChildren(failed)[0], ATTR_NAME_SIZE));
}

// Stands in for the controller's manufacturing data read: fixed OEM1 attributes, or a failure.
class ManufacturingReadStub : public Core::DeviceOperation {
public:
    explicit ManufacturingReadStub(bool succeed) : Core::DeviceOperation(0), succeed_(succeed) {}
    // StubbedController compares requested names with this one, so it has to be exactly the name
    // that the decoder looks up.
    const char* GetName() const override {
        return "OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA";
    }
    int GetKind() const override { return 0; }
    using Core::DeviceOperation::visit;
    // The using declaration above keeps the other visit overloads of the base visible, which this
    // override would otherwise hide.
    Core::OperationReturn visit(Core::Device&) override {
        // A failure carries only its status and no attributes.
        if (!succeed_) return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
        Core::OperationReturn result("ATTR_VALUE_STATUS_SUCCESS");
        // The rows test more than plain copying. The card name has a NUL inside and needs the
        // explicit length 4, since a plain literal would end at "AB". The data width is empty, and
        // the last row belongs to the other layout and must not appear in the output. The order
        // differs from the expected one.
        const std::pair<const char*, std::string> values[] = {
            {"ATTR_NAME_MANUFACTURING_1_WWID", "5000C0"},
            {"ATTR_NAME_MANUFACTURING_1_CARD_NAME", std::string("AB\0C", 4)},
            {"ATTR_NAME_MANUFACTURING_1_SERIAL_NUMBER", "ZK0001"},
            {"ATTR_NAME_MANUFACTURING_1_CARD_SKU", "SKU9"},
            {"ATTR_NAME_MANUFACTURING_1_DATA_WIDTH", ""},
            {"ATTR_NAME_MANUFACTURING_1_MANUFACTURER", "ZK"},
            {"ATTR_NAME_MANUFACTURING_1_MODEL", "RA-840"},
            {"ATTR_NAME_MANUFACTURING_1_PART_NUMBER", "P-1"},
            {"ATTR_NAME_MANUFACTURING_0_BOARD_NAME", "other layout"}};
        for (const auto& [name, text] : values)
            result.SetAttribute(name, Core::AttributeValue(text));
        return result;
    }

private:
    bool succeed_;
};

// A controller whose only runnable operation is the stub.
class StubbedController : public Schema::ArrayController {
public:
    StubbedController(const std::string& path, bool succeed)
        : Schema::ArrayController(path, 32, 128, "c1"), stub_(new ManufacturingReadStub(succeed)) {}
    // Operations of the base class are hidden as well, so the decoder can run nothing but the
    // stub.
    bool HasOperation(const std::string& name) override { return name == stub_->GetName(); }
    Common::shared_ptr<Core::DeviceOperation> GetOperation(const std::string& name) override {
        // Unknown names yield an empty pointer, in agreement with HasOperation.
        return HasOperation(name) ? stub_ : Common::shared_ptr<Core::DeviceOperation>();
    }

private:
    // The controller shares ownership of the stub, so it lives at least as long as the controller
    // that hands it out.
    Common::shared_ptr<Core::DeviceOperation> stub_;
};

TEST_F(StructureDecoders, ManufacturingDataOfTheOem1Layout) {
    const auto run = [&](bool succeed, const char* format) {
        const Core::DevicePtr controller(new StubbedController(AdapterAddress("c1"), succeed));
        root_->ReceiveDevice(controller);
        // The format must be set before the decode, because it decides whether the data is decoded
        // at all.
        controller->SetAttribute("ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT",
                                 Core::AttributeValue(format));
        const SdNode parent = NewRoot();
        operation_.DecodeControllerManufacturingData(*controller, parent);
        return parent;
    };
    const SdNode oem1 = run(true, "ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1");
    ASSERT_EQ((std::vector<std::string>{"CONTROLLER_MANUFACTURING_DATA"}), FpNames(oem1));
    const SdNode data = FpChildren(oem1)[0];
    // The members come out in alphabetical order of their display names, not in the order the stub
    // sets them. The indexes 0 and 2 used below depend on that order.
    EXPECT_EQ((std::vector<std::string>{"Card Name", "Card SKU", "Data Width", "Manufacturer",
                                        "Model", "Part Number", "Serial Number", "WWID"}),
              FpNames(data));
    const SdNode card = FpChildren(data)[0];
    // The text ends at the first NUL, so the four stored characters come out as two, and the size
    // follows the shortened text.
    EXPECT_EQ("AB", FpKey(card, ATTR_NAME_VALUE));
    EXPECT_EQ("2", FpKey(card, ATTR_NAME_SIZE));
    EXPECT_EQ("char []", FpKey(card, ATTR_NAME_TYPE));
    // Index 2 is the data width: an empty value keeps its member, with size 0.
    EXPECT_EQ("0", FpKey(FpChildren(data)[2], ATTR_NAME_SIZE));

    // Unlike the refused structure reads above, a failed operation leaves no node at all.
    EXPECT_TRUE(
        FpChildren(run(false, "ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1")).empty());
    // The stub would succeed here, so the empty result is due to the format alone.
    EXPECT_TRUE(
        FpChildren(run(true, "ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT")).empty());
    const SdNode none = NewRoot();
    operation_.DecodeControllerManufacturingData(*controller_, none);
    EXPECT_TRUE(FpChildren(none).empty()) << "a controller without the read";
}

}  // namespace
