/*
 * Drives ServerSMBIOSInfoPublisher against SMBIOS tables built byte by byte, and once against the
 * table of a simulated machine. A table is put together as a raw block, handed to a scripted
 * firmware, and read by a publisher constructed after that; the firmware has to be in place first
 * because HasTable already reflects what it answered. The tests then look at three things: the
 * attributes on a server node, whether that node was attached below the root, and the structures
 * and strings that a cursor walk returns. The fixture's root and firmware are shared by all
 * publishers within one test, so a second publisher meets the server which the first one attached.
 */
#include "STORAGEMOD/operations/src/discovery/ServerSMBIOSInfoPublisher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/server/Server.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/Firmware.h"
#include "platform/src/Services.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Firmware that answers one scripted block (per call, so a table can change between reads).
class ScriptedFirmware : public Platform::Firmware {
public:
    std::vector<Bytes> answers;              // one per call; the last one repeats
    std::vector<std::uint32_t> bufferSizes;  // the sizes the caller offered

    // Follows the size protocol of the Windows call of the same name: the return value is the size
    // needed, and bytes are copied only when the buffer holds the whole answer. A caller that gets
    // back more than it offered must therefore ask again. Requests for another provider or table
    // id get 0 and are not recorded.
    std::uint32_t GetSystemFirmwareTable(std::uint32_t provider, std::uint32_t tableId,
                                         void* buffer, std::uint32_t size) override {
        if (provider != Platform::kFirmwareProviderSmbios || tableId != 0 || answers.empty())
            return 0;
        bufferSizes.push_back(size);
        // The size was pushed just before, so the count is at least 1 and the subtraction cannot
        // wrap. With two answers, calls 1, 2 and 3 pick index 0, 1 and 1.
        const Bytes& answer = answers[std::min(bufferSizes.size(), answers.size()) - 1];
        if (buffer != nullptr && !answer.empty() && size >= answer.size())
            std::memcpy(buffer, answer.data(), answer.size());
        return static_cast<std::uint32_t>(answer.size());
    }
};

// Builds a raw SMBIOS block.
class Table {
public:
    // The eight bytes are the header of the raw block: calling method, major, minor, revision and
    // a four-byte length. That length stays 0 however much is added, so the tests expect
    // structures to be found although the header announces none.
    explicit Table(std::uint8_t major = 3, std::uint8_t minor = 2)
        : bytes_{0, major, minor, 0, 0, 0, 0, 0} {}
    // A structure: formatted area of `length` bytes (fields after the header from `fields`), then
    // the strings (none: two zero bytes).
    Table& Add(std::uint8_t type, std::uint8_t length, const Bytes& fields,
               const std::vector<std::string>& strings) {
        // Bytes 2 and 3, the handle, stay 0, and fields[0] lands at offset 4. Fields that do not
        // fit into the length are dropped. The length must be at least 2, because type and length
        // are written without a check.
        Bytes area(length, 0);
        area[0] = type;
        area[1] = length;
        for (std::size_t i = 0; i < fields.size() && 4 + i < area.size(); ++i)
            area[4 + i] = fields[i];
        bytes_.insert(bytes_.end(), area.begin(), area.end());
        for (const std::string& s : strings) {
            bytes_.insert(bytes_.end(), s.begin(), s.end());
            bytes_.push_back(0);
        }
        // Each string brings its own terminator and one more zero closes the set: {"A"} gives 41
        // 00 00. An empty list needs this extra zero to reach the two that the format asks for.
        if (strings.empty()) bytes_.push_back(0);
        bytes_.push_back(0);
        return *this;
    }
    // Appends bytes without any framing, which is how the tests write truncated or malformed
    // structures that Add cannot produce.
    Table& Raw(const Bytes& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    Bytes Block() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

private:
    Bytes bytes_;
};

class PublisherTest : public ::testing::Test {
protected:
    // Replaces the whole script but leaves the call count in bufferSizes running. With a single
    // answer the index is clamped to 0, so the new block is served however many calls came before.
    void Serve(Bytes block) { firmware_.answers = {std::move(block)}; }
    // Publishes on a new server below a new root; the server, or empty when it was not handed over.
    Core::DevicePtr PublishedServer(bool* result = nullptr) {
        // The parent is the sign of a hand-over: a server that was not attached below root_ comes
        // back as an empty pointer, while the publisher's own verdict goes out through result. The
        // two can differ, so tests check them separately.
        ServerSMBIOSInfoPublisher publisher;
        Core::DevicePtr server(new Schema::Server());
        const bool found = publisher.PublishServerInfo(server, root_);
        if (result) *result = found;
        return server->HasParent() ? server : Core::DevicePtr();
    }

    // The order of these members matters: scope_ holds the address of firmware_, so firmware_ has
    // to be constructed before it and destroyed after it.
    ScriptedFirmware firmware_;
    Platform::ScopedServices scope_{Platform::ServiceSet{.firmware = &firmware_}};
    Core::DevicePtr root_ = Schema::ModRoot::Create();
};

TEST_F(PublisherTest, PublishesBiosProductAndSocketsAndNamesTheServer) {
    // System Information: manufacturer, product, version, serial (04h-07h), UUID, wake-up type
    // (18h), SKU (19h) and family (1Ah).
    Bytes system = {1, 2, 3, 4};
    // The four string numbers fill offsets 04h to 07h. Resizing to 14h bytes pads up to offset
    // 17h, so the next three values land at 18h (wake-up type 6), 19h (string 5, the SKU) and 1Ah
    // (string 6, the family).
    system.resize(0x18 - 4, 0);
    system.insert(system.end(), {6, 5, 6});
    // In the BIOS structure, offsets 4 and 5 name vendor and version, 6 and 7 are the start
    // segment, and offset 8 names the release date. Two type-4 structures make two sockets, one of
    // them without strings or field values.
    Serve(Table(3, 2)
              .Add(0, 0x18, {1, 2, 0, 0xF0, 3}, {"ZKT", "Q70 v2.80", "05/12/2023"})
              .Add(1, 0x1B, system, {"ZKT", "QX380 Gen2", "v1", "SRV42", "SKU-9", "QX"})
              .Add(4, 0x1A, {1}, {"Proc 1"})
              .Add(4, 0x1A, {}, {})
              .Add(127, 4, {}, {})
              .Block());

    bool found = false;
    Core::DevicePtr server = PublishedServer(&found);
    ASSERT_TRUE(server);
    EXPECT_TRUE(found);
    const std::pair<const char*, const char*> expected[] = {
        {ATTR_NAME_SMBIOS_VERSION, "3.2"},       {ATTR_NAME_BIOS_VENDOR, "ZKT"},
        {ATTR_NAME_BIOS_VERSION, "Q70 v2.80"},   {ATTR_NAME_BIOS_RELEASE_DATE, "05/12/2023"},
        {ATTR_NAME_PRODUCT_MANUFACTURER, "ZKT"}, {ATTR_NAME_PRODUCT_NAME, "QX380 Gen2"},
        {ATTR_NAME_PRODUCT_VERSION, "v1"},       {ATTR_NAME_PRODUCT_SERIAL_NUMBER, "SRV42"},
        {ATTR_NAME_PRODUCT_SKU, "SKU-9"},        {ATTR_NAME_PRODUCT_FAMILY, "QX"},
        {ATTR_NAME_PROCESSOR_SOCKETS, "2"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(value, server->GetAttributeString(name)) << name;
    // The text comparison above would also pass for a value stored as a string; this pins the
    // socket count to an int.
    EXPECT_NE(nullptr, server->GetAttribute(ATTR_NAME_PROCESSOR_SOCKETS).Get<int>());
    EXPECT_EQ("SERVER:QX380 Gen2", server->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // A second pass finds the same server.
    Core::DevicePtr again(new Schema::Server());
    // The return value tells whether the table held server information, not whether a node was
    // added. It stays true here although the duplicate server gets no parent.
    ServerSMBIOSInfoPublisher second;
    EXPECT_TRUE(second.PublishServerInfo(again, root_));
    EXPECT_FALSE(again->HasParent());
}

TEST_F(PublisherTest, OlderAndSparserTables) {
    struct Case {
        const char* name;
        Bytes block;
        bool found;
        std::vector<std::pair<const char*, const char*>> present;
        std::vector<const char*> absent;
    };
    // A length of 19h ends at offset 18h, so the SKU byte at 19h lies outside the structure and
    // must not be read from the string area behind it. A string number of 0 means no string, and a
    // number above the count, such as 3 or 9 with a single string, has to give no attribute rather
    // than a neighbouring one. The last case shows that the result can be false while the server
    // is still attached with its socket count.
    const Case cases[] = {
        {"System Information of length 19h: no SKU, no family",
         Table().Add(1, 0x19, {0, 1}, {"QX360"}).Raw({0x7F, 4, 0, 0, 0, 0}).Block(),
         true,
         {{ATTR_NAME_PRODUCT_NAME, "QX360"}},
         {ATTR_NAME_PRODUCT_SKU, ATTR_NAME_PRODUCT_FAMILY, ATTR_NAME_PRODUCT_MANUFACTURER,
          ATTR_NAME_PROCESSOR_SOCKETS}},
        {"release date number 0: not taken from the version",
         Table(2, 7).Add(0, 0x18, {1, 2}, {"ZKT", "Q70"}).Block(),
         true,
         {{ATTR_NAME_SMBIOS_VERSION, "2.7"},
          {ATTR_NAME_BIOS_VENDOR, "ZKT"},
          {ATTR_NAME_BIOS_VERSION, "Q70"}},
         {ATTR_NAME_BIOS_RELEASE_DATE, ATTR_NAME_PRODUCT_NAME}},
        {"string numbers beyond the set",
         Table().Add(0, 0x18, {3, 9, 0, 0, 1}, {"ZKT"}).Block(),
         true,
         {{ATTR_NAME_BIOS_RELEASE_DATE, "ZKT"}},
         {ATTR_NAME_BIOS_VENDOR, ATTR_NAME_BIOS_VERSION}},
        {"neither BIOS nor System Information: handed over all the same",
         Table().Add(4, 0x1A, {}, {}).Block(),
         false,
         {{ATTR_NAME_PROCESSOR_SOCKETS, "1"}},
         {ATTR_NAME_BIOS_VENDOR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.block);
        // Starts as the opposite of the expected value, so a result that was not written would
        // fail the comparison.
        bool found = !c.found;
        Core::DevicePtr server = PublishedServer(&found);
        ASSERT_TRUE(server);
        EXPECT_EQ(c.found, found);
        for (const auto& [name, value] : c.present)
            EXPECT_EQ(value, server->GetAttributeString(name)) << name;
        for (const char* name : c.absent) EXPECT_FALSE(server->HasAttribute(name)) << name;
        // A server whose id is already below the root is not handed over again, and
        // PublishedServer would then return an empty pointer. Each case therefore gets a root of
        // its own.
        root_ = Schema::ModRoot::Create();
    }
}

TEST_F(PublisherTest, WithoutATableNothingIsPublishedOrHandedOver) {
    // The empty block makes the firmware answer 0. The other has seven bytes, one short of the
    // eight-byte header, so it has to count as no table as well.
    for (const Bytes& block : {Bytes{}, Bytes{0, 3, 2, 0, 0, 0, 0}}) {
        SCOPED_TRACE(block.size());
        Serve(block);
        ServerSMBIOSInfoPublisher publisher;
        EXPECT_FALSE(publisher.HasTable());
        const std::uint8_t* cursor = nullptr;
        EXPECT_EQ(nullptr, publisher.FindStructure(9, cursor));
        Core::DevicePtr server(new Schema::Server());
        EXPECT_FALSE(publisher.PublishServerInfo(server, root_));
        EXPECT_FALSE(server->HasParent());
        // Not 0: a server is expected to hold one attribute even when nothing was published on it.
        EXPECT_EQ(1u, server->AttributeCount());
    }
}

TEST_F(PublisherTest, LargeTablesAreReadAgainAtTheirSize) {
    // Each filler takes 16 + 250 + 2 = 268 bytes, so 262 of them bring the block from 47 to 70263
    // bytes, past the 65536 that the first read offers.
    Table big;
    big.Add(1, 0x1B, {0, 1}, {"QX380 Gen2"});
    while (big.Size() < 70000) big.Add(0xC0, 0x10, {1}, {std::string(250, 'F')});
    Serve(big.Block());
    ServerSMBIOSInfoPublisher publisher;
    ASSERT_TRUE(publisher.HasTable());
    EXPECT_EQ(big.Block().size(), publisher.GetTableSize());
    // The first call copies nothing and returns the size needed; the second offers exactly that
    // size. A publisher that kept the first buffer would hold no table data.
    EXPECT_EQ((std::vector<std::uint32_t>{65536, static_cast<std::uint32_t>(big.Block().size())}),
              firmware_.bufferSizes);
    // A table that grows between the two reads is not taken half copied.
    firmware_.bufferSizes.clear();
    Bytes bigger = big.Block();
    bigger.resize(bigger.size() + 100, 0);
    // With the count cleared, the first call gets the 70263-byte block and the second the one of
    // 70363 bytes. That no longer fits the buffer sized by the first, so nothing is copied and the
    // publisher must end up without a table.
    firmware_.answers = {big.Block(), bigger};
    EXPECT_FALSE(ServerSMBIOSInfoPublisher().HasTable());
}

TEST_F(PublisherTest, FindStructureWalksEveryStringLayoutInOrder) {
    // The type 0Bh structure is five bytes long and followed by a single zero. A walk that
    // insisted on two zeros would take the following slot for a string and lose "Slot 3". The
    // three Raw calls after it form one slot: 5 + 12 bytes make up the length of 11h, and the 1 at
    // offset 4 selects its string.
    Serve(Table()
              .Add(9, 0x11, {1}, {"Slot 1"})
              .Add(9, 0x11, {}, {})        // no strings: two zero bytes
              .Raw({0x0B, 5, 0, 0, 0, 0})  // a string area of one zero byte, then
              .Raw({9, 0x11, 0, 0, 1})     // ... the next structure right after it
              .Raw(Bytes(0x11 - 5, 0))
              .Raw({'S', 'l', 'o', 't', ' ', '3', 0, 0})
              .Add(127, 4, {}, {})
              .Block());
    ServerSMBIOSInfoPublisher publisher;
    std::vector<std::string> seen;
    const std::uint8_t* cursor = nullptr;
    // The cursor is both input and output: null starts at the first structure, a hit moves it to
    // that structure, and the next call continues behind it. At the end it is null again, so one
    // more call would start over.
    while (const std::uint8_t* slot = publisher.FindStructure(9, cursor)) {
        EXPECT_EQ(slot, cursor);
        seen.push_back(publisher.FieldString(slot, 4));
    }
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ((std::vector<std::string>{"Slot 1", "", "Slot 3"}), seen);
}

TEST_F(PublisherTest, HostileTablesAreReadWithinTheirBytes) {
    struct Case {
        const char* name;
        Bytes block;
        std::vector<std::string> designations;  // of the type-9 structures found
    };
    // A length of 0 would keep a walk on the same spot, so it has to stop there, and the type-9
    // bytes behind it must not be found. A structure whose formatted area runs past the block is
    // still returned, but its string is empty. An unterminated string ends with the block, giving
    // "BC", and a lone type byte is no structure.
    const Case cases[] = {
        {"a length byte of 0 ends the walk",
         Table().Add(9, 0x11, {1}, {"A"}).Raw({0x09, 0x00, 0, 0}).Raw({9, 0x11}).Block(),
         {"A"}},
        {"a formatted area past the end",
         Table().Add(9, 0x11, {1}, {"A"}).Raw({0x09, 0xFF, 0, 0, 1}).Block(),
         {"A", ""}},
        {"a string that runs off the end",
         Table().Add(9, 0x11, {1}, {"A"}).Raw({0x09, 0x05, 0, 0, 1, 'B', 'C'}).Block(),
         {"A", "BC"}},
        {"a header cut short", Table().Add(9, 0x11, {1}, {"A"}).Raw({0x09}).Block(), {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.block);
        ServerSMBIOSInfoPublisher publisher;
        std::vector<std::string> seen;
        const std::uint8_t* cursor = nullptr;
        while (const std::uint8_t* slot = publisher.FindStructure(9, cursor)) {
            seen.push_back(publisher.FieldString(slot, 4));
            // Offset 20h is past the length 11h of the regular slots. For the structure claiming a
            // length of FFh it lies within the claim but behind the last byte of the block, so the
            // block's end has to be checked too.
            EXPECT_EQ(0, publisher.FieldWord(slot, 0x20));  // beyond the formatted area
        }
        EXPECT_EQ(c.designations, seen);
    }
    // A pointer from outside the table reads nothing.
    const std::uint8_t foreign[] = {'X', 0, 0};
    // The block of the last case is still being served, so this publisher has a table and the
    // empty results come from the foreign address. The same holds for a cursor: it must point into
    // the publisher's own copy.
    ServerSMBIOSInfoPublisher publisher;
    EXPECT_EQ("", publisher.GetString(1, foreign));
    const std::uint8_t* cursor = foreign;
    EXPECT_EQ(nullptr, publisher.FindStructure(9, cursor));
}

class PublisherOnTheSimulator : public simtest::SimCommandTest {};

TEST_F(PublisherOnTheSimulator, NamesTheServerFromTheMachinesTable) {
    // The machine's table is generated from this description; no slots are listed under "smbios",
    // so the slot checked at the end comes from the controller entry.
    LoadConfig(
        R"({"controllers": [{"id": "ctl1", "slot": 3, "model": "ZK RA-420", "serial": "S1", "firmware": "2.10",
                    "pci": {"vendor": "0xC1A0", "device": "0x0301", "address": "0000:5E:00.0"}}],
                   "smbios": {"system": {"product": "QX560 Gen3", "serial": "SRV7"}, "processors": 4}})");
    auto root = Schema::ModRoot::Create();
    Core::DevicePtr server(new Schema::Server());
    ServerSMBIOSInfoPublisher publisher;
    ASSERT_TRUE(publisher.PublishServerInfo(server, root));
    EXPECT_EQ("SERVER:QX560 Gen3", server->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("SRV7", server->GetAttributeString(ATTR_NAME_PRODUCT_SERIAL_NUMBER));
    EXPECT_EQ("4", server->GetAttributeString(ATTR_NAME_PROCESSOR_SOCKETS));
    EXPECT_EQ("3.2", server->GetAttributeString(ATTR_NAME_SMBIOS_VERSION));
    // The machine's default slot: the controller's, at its PCI address.
    const std::uint8_t* cursor = nullptr;
    const std::uint8_t* slot =
        publisher.FindStructure(ServerSMBIOSInfoPublisher::kSystemSlots, cursor);
    ASSERT_NE(nullptr, slot);
    // In a type-9 structure, offset 04h is the string number of the designation, 09h the slot id
    // as a word and 0Fh the bus. The expected values come from the controller's "slot": 3 and the
    // 5E in its PCI address.
    EXPECT_EQ("PCIe Slot 3", publisher.FieldString(slot, 0x04));
    EXPECT_EQ(3, publisher.FieldWord(slot, 0x09));
    EXPECT_EQ(0x5E, publisher.FieldByte(slot, 0x0F));
    // The cursor still stands on the first slot, so a null here means that the table holds exactly
    // one.
    EXPECT_EQ(nullptr, publisher.FindStructure(ServerSMBIOSInfoPublisher::kSystemSlots, cursor));
}

}  // namespace
