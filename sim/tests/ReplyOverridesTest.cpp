// Reply overrides: reply fields by catalogue name and feature pages by page and sub-page, from the
// configuration and from Machine::Modify; and the logical drive's recorded configuration-module
// version. Values are checked at literal offsets.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

// Builds simulated machines from small JSON configurations and checks that overrides reshape the
// replies their firmware gives. Load wraps the fragment below in a controllers list, optionally
// adds an overrides object, and opens a handle that Read and Modify then depend on. Read sends one
// command and returns the raw reply, which the tests compare at fixed byte offsets, while Modify
// edits the overrides of the running machine so that a later Read shows the change. The last test
// bypasses the fixture, because its configurations must fail to load.
constexpr char kOverridesController[] =
    R"("id": "ctl1", "model": "ZK RA-420", "serial": "ZKT01", "firmware": "2.10",
       "pci": {"vendor": "0xC1A0", "device": "0x0301"},
       "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
       "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10},
                         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10,
                          "configModMajorVersion": 21}])";

// The pages of a SENSE_FEATURE reply: (page, sub-page) -> wPageLength, in reply order.
std::vector<std::pair<std::pair<int, int>, int>> Pages(const Bytes& d) {
    // A reply starts with a 4-byte header whose 16-bit total at offset 2 counts the header too.
    // Each page then has its own 4-byte header (page, sub-page, length) followed by its data, so a
    // page at 4 with length 2 puts the next one at 10. The step is at least 4, so the walk ends
    // even when a length is zero.
    std::vector<std::pair<std::pair<int, int>, int>> pages;
    const std::size_t total = Common::GetLe16(d, 2);
    for (std::size_t at = 4; at + 4 <= total; at += 4 + Common::GetLe16(d, at + 2))
        pages.push_back({{d[at], d[at + 1]}, Common::GetLe16(d, at + 2)});
    return pages;
}

// Load must run first in each test, since the handle starts out invalid and both Read and Modify
// dereference machine_.
class SimReplyOverrides : public ::testing::Test {
protected:
    void Load(const std::string& overrides) {
        // The fragment has no outer braces, so an overrides object can be appended as one more key
        // of the same controller before the closing brackets.
        std::string text = std::string("{\"controllers\": [{") + kOverridesController;
        if (!overrides.empty()) text += ", \"overrides\": " + overrides;
        text += "}]}";
        machine_ = LoadJson(text);
        // A failed ASSERT returns from Load only and leaves machine_ null, which is why TearDown
        // tests the pointer before closing the handle.
        ASSERT_TRUE(machine_);
        h_ = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    }
    void TearDown() override {
        if (machine_) machine_->Close(h_);
        EXPECT_EQ(0u, sim::EncodingFaultCount());
    }
    Bytes Read(std::uint8_t opcode, std::uint32_t parameter = 0, std::uint16_t unit = 0,
               std::uint32_t size = 1024) {
        const Answer a = SendBmic(*machine_, h_, false, opcode, parameter, unit, size);
        // These are EXPECTs because a fatal ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_EQ(0, a.scsiStatus);
        return a.data;
    }
    void Modify(const std::function<void(sim::ReplyOverrides&)>& change) {
        // The change runs inside the machine's own Modify and reaches only the first controller,
        // the one Load configures.
        machine_->Modify([&](sim::Hardware& hw) { change(hw.controllers.at(0)->overrides); });
    }
    std::unique_ptr<sim::Machine> machine_;
    Platform::Handle h_ = Platform::kInvalidHandle;
};

TEST_F(SimReplyOverrides, ConfiguredFieldsReplaceWhatTheFirmwareBuilds) {
    Load(R"({"fields": [
        {"structure": "IDENTIFY_CONTROLLER", "field": "dwFixedStructureLength", "value": 268},
        {"structure": "IDENTIFY_CONTROLLER", "field": "sVendorID", "text": "ACME"},
        {"structure": "SUBSYSTEM_PARAMETERS", "field": "dwCurrentControllerPowermW", "value": 9100}]})");
    const Bytes identify = Read(0x11);
    EXPECT_EQ(268u, Common::GetLe32(identify, 240));
    // The four letters are followed by zeros up to offset 208, where the next field begins, so a
    // short text leaves nothing of the former vendor behind.
    EXPECT_EQ((Bytes{'A', 'C', 'M', 'E', 0, 0, 0, 0}),
              Bytes(identify.begin() + 200, identify.begin() + 208));
    EXPECT_EQ("ZK RA-420", Text(identify, 208, 16)) << "other fields stay";
    // Offset 1580 lies beyond the default 1024-byte buffer, so this read asks for 2048.
    EXPECT_EQ(9100u, Common::GetLe32(Read(0x66, 0, 0, 2048), 1580));
    EXPECT_EQ(0u, Common::GetLe32(Read(0x72, 0, 0, 16), 0)) << "replies of other structures stay";
}

TEST_F(SimReplyOverrides, ModifyChangesTheNextReply) {
    Load("");
    EXPECT_EQ(1024u, Common::GetLe32(Read(0x11), 196));
    Modify([](sim::ReplyOverrides& o) {
        // The same field is set twice with another structure's field in between, so the 209
        // expected below shows that the last call counts even when the two are not adjacent.
        o.SetField("IDENTIFY_CONTROLLER", "dwTotalStructureLength", 208);
        o.SetField("CACHE_CONFIG_STATUS", "bPercentReadCache", 25);
        o.SetField("IDENTIFY_CONTROLLER", "dwTotalStructureLength", 209);
    });
    EXPECT_EQ(209u, Common::GetLe32(Read(0x11), 196)) << "the later value of one field wins";
    EXPECT_EQ(25, Read(0xC1, 0, 0, 512)[224]);
    Modify([](sim::ReplyOverrides& o) { o.Clear(); });
    // Clear drops the overrides, and the reply returns to the 1024 seen before the first change.
    EXPECT_EQ(1024u, Common::GetLe32(Read(0x11), 196));
}

TEST_F(SimReplyOverrides, FeaturePagesCanBeLeftOutShortenedOrAdded) {
    // Three kinds of page override: one removed, one added with named fields, and one merely
    // shortened. The shortened page names no structure because it sets no fields.
    Load(R"({"featurePages": [
        {"page": 4, "subPage": 1, "absent": true},
        {"page": 14, "subPage": 2, "structure": "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT",
         "length": 1, "fields": [{"field": "bBMICOpcode", "value": 160}, {"field": "dwDetailBitsSupported", "value": 1}]},
        {"page": 2, "subPage": 1, "length": 2}]})");
    // The parameter carries the page in its top byte and the sub-page in the next; 0xFF in both
    // asks for all pages.
    const Bytes all = Read(0x61, 0xFFFF0000);
    const auto pages = Pages(all);
    // PageAt gives the offset of a page's header, with 0 for a page not found; no page can start
    // at 0 because the reply's own header is there.
    EXPECT_EQ(0u, PageAt(all, 4, 1));
    ASSERT_NE(0u, PageAt(all, 2, 1));
    EXPECT_EQ(2, Common::GetLe16(all, PageAt(all, 2, 1) + 2));
    EXPECT_EQ(0x21, all[PageAt(all, 2, 1) + 4]) << "the data kept is the firmware's (bFlags)";
    const std::size_t added = PageAt(all, 14, 2);
    ASSERT_NE(0u, added) << "a page the firmware lacks is added after its own";
    // The stated length of 1 prevails over the fields: bBMICOpcode fills the single data byte, and
    // the dwDetailBitsSupported value set as well does not lengthen the page.
    EXPECT_EQ(1, Common::GetLe16(all, added + 2));
    EXPECT_EQ(160, all[added + 4]);
    EXPECT_EQ(std::make_pair(std::make_pair(14, 2), 1), pages.back());
    // wTotalLength covers exactly the pages sent.
    std::size_t sum = 4;
    // Each page adds its 4-byte header to its data length, and the sum starts at 4 for the reply
    // header.
    for (const auto& page : pages) sum += 4 + page.second;
    EXPECT_EQ(sum, Common::GetLe16(all, 2));
    // A single page asked for comes shaped the same way.
    const Bytes one = Read(0x61, 0x0E020000);
    EXPECT_EQ((std::vector<std::pair<std::pair<int, int>, int>>{{{14, 2}, 1}}), Pages(one));
}

TEST_F(SimReplyOverrides, MembersOfNestedEntriesByListAndIndex) {
    Load(R"({"fields": [{"structure": "SUBSYSTEM_PARAMETERS",
        "field": "additionalInternalPortInfo.bConnectionMode", "index": 2, "value": 1}]})");
    // Entries are 32 bytes and the list starts at 708, so member offset 9 of entry 2 is byte 781.
    EXPECT_EQ(1, Read(0x66, 0, 0, 2048)[708 + 2 * 32 + 9]);
    Modify([](sim::ReplyOverrides& o) {
        // The value comes before the index: this writes 6 into entry 7.
        o.SetField("SUBSYSTEM_PARAMETERS", "additionalExternalPortInfo.bConnModeSupport", 6, 7);
    });
    const Bytes d = Read(0x66, 0, 0, 2048);
    // The external list starts at 964, which is 708 plus eight 32-byte entries, so entry 7 puts
    // this member at byte 1198.
    EXPECT_EQ(6, d[964 + 7 * 32 + 10]);
    EXPECT_EQ(1, d[708 + 2 * 32 + 9]) << "the configured one stays";
}

TEST_F(SimReplyOverrides, LogicalDrivesRecordTheirConfigurationModuleVersion) {
    Load("");
    // Unit 0 is the logical drive configured without a version and reads 0; unit 1 states 21.
    EXPECT_EQ(0, Read(0x50, 0, 0)[82]);
    EXPECT_EQ(21, Read(0x50, 0, 1)[82]);
}

TEST(SimReplyOverridesConfig, MisnamedOverridesAreConfigurationErrors) {
    struct Case {
        const char* name;
        std::string overrides;
        std::string expected;
    };
    // Each expected text begins with the path of the offending entry, counted from 0. An unknown
    // list is reported as a missing field, but an unknown member of a known list as not fitting.
    // Index 8 is one past the last of the eight internal entries. For a page given twice the
    // second entry is blamed, even though the first only marks it absent.
    const Case cases[] = {
        {"structure", R"({"fields": [{"structure": "NO_SUCH", "field": "x", "value": 1}]})",
         "/overrides/fields/0: the catalogue has no structure \"NO_SUCH\""},
        {"field",
         R"({"fields": [{"structure": "IDENTIFY_CONTROLLER", "field": "wNope", "value": 1}]})",
         "/overrides/fields/0: IDENTIFY_CONTROLLER has no field \"wNope\""},
        {"fit",
         R"({"fields": [{"structure": "IDENTIFY_CONTROLLER", "field": "bConfiguredLogicalDrives", "value": 300}]})",
         "/overrides/fields/0: the value or element does not fit bConfiguredLogicalDrives"},
        {"both",
         R"({"fields": [{"structure": "IDENTIFY_CONTROLLER", "field": "sVendorID", "value": 1, "text": "A"}]})",
         "/overrides/fields/0: give either a value or a text"},
        {"member",
         R"({"fields": [{"structure": "SUBSYSTEM_PARAMETERS", "field": "additionalInternalPortInfo.bNope", "value": 1}]})",
         "/overrides/fields/0: the value or element does not fit additionalInternalPortInfo.bNope"},
        {"entry",
         R"({"fields": [{"structure": "SUBSYSTEM_PARAMETERS", "field": "additionalInternalPortInfo.bConnectionMode", "index": 8, "value": 1}]})",
         "/overrides/fields/0: the value or element does not fit "
         "additionalInternalPortInfo.bConnectionMode"},
        {"list",
         R"({"fields": [{"structure": "SUBSYSTEM_PARAMETERS", "field": "portInfo.bConnectionMode", "value": 1}]})",
         "/overrides/fields/0: SUBSYSTEM_PARAMETERS has no field \"portInfo\""},
        {"page fields",
         R"({"featurePages": [{"page": 2, "subPage": 1, "fields": [{"field": "bFlags", "value": 1}]}]})",
         "/overrides/featurePages/0/structure: missing"},
        {"page twice",
         R"({"featurePages": [{"page": 2, "subPage": 1, "absent": true}, {"page": 2, "subPage": 1}]})",
         "/overrides/featurePages/1: page 2 sub-page 1 is overridden twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded =
            sim::Machine::FromJson(std::string("{\"controllers\": [{") + kOverridesController +
                                       ", \"overrides\": " + c.overrides + "}]}",
                                   "test.json");
        EXPECT_FALSE(loaded.ok());
        // Matching a substring leaves the rest of the message, such as what precedes the path,
        // free to change.
        EXPECT_NE(std::string::npos, loaded.error.find(c.expected)) << loaded.error;
    }
}

}  // namespace
