/*
 * Checks how a device address is joined to text, split back and read, and how a node is opened
 * from it. Join turns the 28 fields into one string parted by CR LF and Split undoes it, while the
 * accessors read single values straight from the text. The later tests hold DeviceAddress::Parsed
 * to the same answers as those text functions, then exercise its sharing between copies, threads
 * and equal texts. The last test uses a scripted device, so opens and closes are counted without
 * hardware.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SysmodTestSupport.h"
#include "platform/src/WinErrors.h"

namespace {

using DeviceAddress::Fields;

// Several tests rely on these exact values, such as device number 12, protocol 0 and a target
// whose first byte is 0. The fields not set here stay empty, the last one (27) among them.
Fields SampleFields() {
    Fields f;
    f[DeviceAddress::kPciIds] = "ABCD1234";
    f[DeviceAddress::kControllerPath] = "PCI\\VEN_ABCD&DEV_1234\\3&1";
    f[DeviceAddress::kNodePath] = "\\\\?\\scsi#node";
    f[DeviceAddress::kSlot] = "S:3";
    f[DeviceAddress::kDeviceNumber] = "12";
    f[DeviceAddress::kProtocol] = "0";
    f[DeviceAddress::kTarget] = "CISS:0000000000004000";
    f[DeviceAddress::kNodeKind] = "PHYSICAL_DRIVE";
    f[DeviceAddress::kParentTarget] = "CISS:0000000000000000";
    return f;
}

// Builds an address with at most three fields filled. The protocol and controller path stay empty,
// so an accessor tested with it has to work from the target, kind or parent alone.
std::string WithTarget(const std::string& target, const std::string& kind = "",
                       const std::string& parent = "") {
    Fields f;
    f[DeviceAddress::kTarget] = target;
    f[DeviceAddress::kNodeKind] = kind;
    f[DeviceAddress::kParentTarget] = parent;
    return DeviceAddress::Join(f);
}

TEST(DeviceAddress, JoinAndSplitRoundTrip) {
    const Fields fields = SampleFields();
    const std::string text = DeviceAddress::Join(fields);
    Fields back;
    DeviceAddress::Split(text, back);
    EXPECT_EQ(fields, back);
    EXPECT_EQ(text, DeviceAddress::Join(back));

    const std::string empty = DeviceAddress::Join(Fields{});
    std::string expected;
    // Twenty-eight fields need 27 separators, with none after the last field, so an address of
    // empty fields is 27 CR LF pairs and not an empty string.
    for (int i = 0; i < 27; ++i) expected += "\r\n";
    EXPECT_EQ(expected, empty);
    // The sample values from the first split are still in back here, so the comparison also shows
    // that Split clears fields whose text is empty.
    DeviceAddress::Split(empty, back);
    EXPECT_EQ(Fields{}, back);
}

TEST(DeviceAddress, SplitOfShortAndLongTexts) {
    Fields f;
    DeviceAddress::Split("A\r\nB", f);
    EXPECT_EQ("A", f[0]);
    EXPECT_EQ("B", f[1]);
    EXPECT_EQ("", f[2]);
    // The closing CR LF starts a third field that is empty, which reads the same as a field that
    // is absent.
    DeviceAddress::Split("A\r\nB\r\n", f);
    EXPECT_EQ("B", f[1]);
    EXPECT_EQ("", f[2]);
    // f still holds A and B, so an empty text has to wipe them and not return early with the old
    // values in place.
    DeviceAddress::Split("", f);
    EXPECT_EQ(Fields{}, f);

    // More than 28 fields: the first 28 are kept and nothing is written beyond them.
    std::string longer = DeviceAddress::Join(SampleFields()) + "\r\nextra\r\nmore";
    DeviceAddress::Split(longer, f);
    // Field 27 is empty in the sample, so finding it empty shows that "extra" was dropped and not
    // appended to the last field.
    EXPECT_EQ("", f[27]);
    EXPECT_EQ("CISS:0000000000004000", f[DeviceAddress::kTarget]);
}

TEST(DeviceAddress, JoinStripsLineBreaksFromDeviceTexts) {
    // A serial number or description with CR LF must not shift the protocol and target fields.
    Fields f = SampleFields();
    // Line break characters are removed, not replaced by a space: "SER\r\n123\n" becomes "SER123".
    // A lone CR, as in the description below, goes the same way.
    f[DeviceAddress::kSerialNumber] = "SER\r\n123\n";
    f[DeviceAddress::kDescription] = "Array\rController";
    f[DeviceAddress::kUniqueId] = "naa.5000\r\n";
    Fields back;
    DeviceAddress::Split(DeviceAddress::Join(f), back);
    EXPECT_EQ("SER123", back[DeviceAddress::kSerialNumber]);
    EXPECT_EQ("ArrayController", back[DeviceAddress::kDescription]);
    EXPECT_EQ("naa.5000", back[DeviceAddress::kUniqueId]);
    EXPECT_EQ("0", back[DeviceAddress::kProtocol]);
    EXPECT_EQ("CISS:0000000000004000", back[DeviceAddress::kTarget]);
    EXPECT_EQ("PHYSICAL_DRIVE", back[DeviceAddress::kNodeKind]);
}

TEST(DeviceAddress, FieldAccessors) {
    const std::string a = DeviceAddress::Join(SampleFields());
    EXPECT_EQ("PCI\\VEN_ABCD&DEV_1234\\3&1", DeviceAddress::GetControllerPath(a));
    EXPECT_EQ(12, DeviceAddress::GetDeviceNumber(a));
    Fields other = SampleFields();
    other[DeviceAddress::kDeviceNumber] = "13";
    // Device numbers 12 and 13 still compare as the same device, because the number takes no part
    // in the comparison. Changing the last digit of the target is enough to make them differ.
    EXPECT_TRUE(DeviceAddress::IsSameDevice(a, DeviceAddress::Join(other)));
    other[DeviceAddress::kTarget] = "CISS:0000000000004001";
    EXPECT_FALSE(DeviceAddress::IsSameDevice(a, DeviceAddress::Join(other)));

    struct KindRow {
        const char* kind;
        std::uint16_t code;
    };
    // The lower-case "sep" gets 8, the same code as an empty kind, while "SEP" gets 6. Kind names
    // are therefore matched with case, and 8 is the answer for a name that is not recognised.
    for (const KindRow& row :
         {KindRow{"PHYSICAL_DRIVE", 0}, KindRow{"TAPE_DRIVE", 1}, KindRow{"EXPANDER", 5},
          KindRow{"SEP", 6}, KindRow{"sep", 8}, KindRow{"", 8}}) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(row.code, DeviceAddress::GetPhysicalDeviceKind(WithTarget("", row.kind)));
    }
}

TEST(DeviceAddress, TargetAccessors) {
    // One address with the answer expected from each accessor. A zero or an empty string is the
    // answer when the target has no such part, so callers get no separate error.
    struct Row {
        const char* name;
        std::string address;
        std::uint16_t logicalNumber;
        std::uint8_t port;
        std::string target;
        std::uint8_t parentPort;
        std::string parentTarget;
    };
    const std::string sas = "5000C50012345678";
    // In 0000054100000000 byte 2 is 0x05 and byte 3 is 0x41. Both logical kinds take byte 2 and
    // give 5, whereas a drive takes 0x41 & 0x3F, which is 1. The one-byte target "05" has no byte
    // 2 and gives 0. A CSMI text needs both colons: "CSMI:3" yields neither port 3 nor a target.
    const Row rows[] = {
        {"logical device uses byte 2", WithTarget("CISS:0000054100000000", "LOCAL_LOGICAL_DEVICE"),
         5, 0, "0000054100000000", 0, ""},
        {"external logical device", WithTarget("CISS:0000054100000000", "EXTERNAL_LOGICAL_DEVICE"),
         5, 0, "0000054100000000", 0, ""},
        {"drive uses byte 3 low six bits", WithTarget("CISS:0000054100000000", "PHYSICAL_DRIVE"), 1,
         0, "0000054100000000", 0, ""},
        {"single-byte CISS target", WithTarget("CISS:05", "LOCAL_LOGICAL_DEVICE"), 0, 0, "05", 0,
         ""},
        {"CSMI target", WithTarget("CSMI:3:" + sas, "PHYSICAL_DRIVE", "CSMI:7:" + sas), 0, 3, sas,
         7, sas},
        {"CSMI without second colon", WithTarget("CSMI:3", "", "CSMI:3"), 0, 0, "", 0, ""},
        {"CISS parent gives no parent text", WithTarget("BMIC:4", "", "CISS:0000000000000000"), 0,
         0, "", 0, ""},
        {"empty", WithTarget(""), 0, 0, "", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.logicalNumber, DeviceAddress::GetLogicalDeviceNumber(row.address));
        EXPECT_EQ(row.port, DeviceAddress::GetCsmiPortNumber(row.address));
        // The port number and the address number are read from the same part of a CSMI target, so
        // one column serves both: "CSMI:3:..." gives 3 twice.
        EXPECT_EQ(row.port, DeviceAddress::GetCsmiAddressNumber(row.address));
        EXPECT_EQ(row.target, DeviceAddress::GetTargetText(row.address));
        EXPECT_EQ(row.parentPort, DeviceAddress::GetParentCsmiPortNumber(row.address));
        EXPECT_EQ(row.parentTarget, DeviceAddress::GetParentTargetText(row.address));
    }
    // GetTargetText above returns the digits of a CISS target too, but this accessor answers for
    // CSMI targets alone.
    EXPECT_EQ("", DeviceAddress::GetCsmiAddressText(WithTarget("CISS:0011")));
    EXPECT_EQ(sas, DeviceAddress::GetCsmiAddressText(WithTarget("CSMI:1:" + sas)));

    // The target spells ten bytes and the buffer holds eight. The conversion has to stop after 08,
    // as writing 09 and 0A would run past the end of id.
    std::uint8_t id[8] = {};
    DeviceAddress::TargetIdBytes(WithTarget("CISS:0102030405060708090A"), id);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}),
              std::vector<std::uint8_t>(id, id + 8));
}

// A split-once address reads as the text's accessors read it: every field, the protocol code and
// the target's bytes; and an address of more than 28 fields, or of none, the same way.
TEST(DeviceAddress, ParsedAddressReadsAsTheText) {
    const std::string sas = "5000C50012345678";
    // A second protocol and target form, so that a Protocol() stuck at the sample's 0 would be
    // noticed.
    Fields protocolFive = SampleFields();
    protocolFive[DeviceAddress::kProtocol] = "5";
    protocolFive[DeviceAddress::kTarget] = "SCSI:1:2:3";
    const std::string rows[] = {
        DeviceAddress::Join(SampleFields()),
        DeviceAddress::Join(protocolFive),
        WithTarget("CSMI:3:" + sas, "PHYSICAL_DRIVE", "CSMI:7:" + sas),
        WithTarget("CISS:0102030405060708090A"),
        WithTarget("CISS:05"),
        DeviceAddress::Join(SampleFields()) + "\r\nextra\r\nfields",
        "",
        "no separator at all",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        const DeviceAddress::Parsed parsed(text);
        Fields fields;
        DeviceAddress::Split(text, fields);
        EXPECT_EQ(text, parsed.Text());
        EXPECT_EQ(fields, parsed.GetFields());
        for (std::size_t i = 0; i < DeviceAddress::kFieldCount; ++i)
            EXPECT_EQ(fields[i], parsed.Field(i)) << "field " << i;
        // RouteField answers for the fields listed in kRouteFields and gives an empty text for
        // others. In the first row Field(kDeviceNumber) is "12" while RouteField(kDeviceNumber) is
        // "".
        for (std::size_t i : DeviceAddress::Parsed::kRouteFields)
            EXPECT_EQ(fields[i], parsed.RouteField(i)) << "field " << i;
        // The other fields are not held split.
        EXPECT_EQ("", parsed.RouteField(DeviceAddress::kDeviceNumber));
        EXPECT_EQ(DeviceAddress::GetControllerPath(text), parsed.ControllerPath());
        std::uint16_t protocol = 0;
        Common::ParseUInt16(protocol, fields[DeviceAddress::kProtocol]);
        EXPECT_EQ(protocol, parsed.Protocol());
        // Starting from zeros gives bytes that a short or missing target may leave unwritten a
        // defined value to compare.
        std::array<std::uint8_t, 8> id{};
        DeviceAddress::TargetIdBytes(text, id.data());
        EXPECT_EQ(id, parsed.TargetId());
        // The identity is the controller path, CR LF, then the target. With an empty address it is
        // still the bare separator, not an empty string.
        EXPECT_EQ(fields[DeviceAddress::kControllerPath] + "\r\n" + fields[DeviceAddress::kTarget],
                  DeviceAddress::IdentityOf(text));
    }
}

// The first reads may come from several threads at once; copies and assignments share the text
// and the split.
TEST(DeviceAddress, ParsedAddressIsSplitOnceWhateverReadsIt) {
    const std::string text = DeviceAddress::Join(SampleFields());
    const DeviceAddress::Parsed parsed(text);
    std::vector<std::thread> readers;
    // Atomic because eight threads may add to it at once; the result is read after they have
    // ended.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i)
        readers.emplace_back([&] {
            if (parsed.Field(DeviceAddress::kDeviceNumber) != "12" || parsed.Protocol() != 0)
                ++wrong;
        });
    // The readers hold references to parsed and wrong, so they must be joined before either goes
    // out of scope and before the count is checked.
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(0, wrong.load());

    DeviceAddress::Parsed copy(parsed);
    EXPECT_EQ(parsed.GetFields(), copy.GetFields());
    DeviceAddress::Parsed other(WithTarget("CISS:05"));
    // Reading the target makes other split its own text first. The assignment then has to replace
    // that finished split as well as the text, or byte 0 would still read 5 and not the sample's
    // 0.
    EXPECT_EQ(5, other.TargetId()[0]);
    other = parsed;
    EXPECT_EQ(text, other.Text());
    EXPECT_EQ(0, other.TargetId()[0]);
    EXPECT_EQ("12", other.Field(DeviceAddress::kDeviceNumber));

    // A shared split outlives the address it was made for, and an assignment leaves the others
    // sharing it as they were.
    auto original = std::make_unique<DeviceAddress::Parsed>(WithTarget("CISS:07"));
    EXPECT_EQ(7, original->TargetId()[0]);
    DeviceAddress::Parsed kept(*original);
    DeviceAddress::Parsed sharer(kept);
    original.reset();
    EXPECT_EQ(7, sharer.TargetId()[0]);
    sharer = parsed;
    EXPECT_EQ(0, sharer.TargetId()[0]);
    EXPECT_EQ("12", sharer.Field(DeviceAddress::kDeviceNumber));
    EXPECT_EQ(7, kept.TargetId()[0]);
    EXPECT_EQ(WithTarget("CISS:07"), kept.Text());
    // Nothing has read unsplit when it is assigned. kept already has a split for "CISS:07" and
    // must not go on answering from it, so the next read has to give 9.
    DeviceAddress::Parsed unsplit(WithTarget("CISS:09"));
    kept = unsplit;
    EXPECT_EQ(9, kept.TargetId()[0]);
}

// Addresses made Shared of one text hold one text and one split, whichever was made first and
// whichever splits, while any of them lives; one made otherwise holds its own. Made and dropped
// from several threads at once, each reads its own text.
TEST(DeviceAddress, SharedAddressesOfOneTextHoldItOnce) {
    const std::string text = WithTarget("CISS:07");
    // An optional, so that the address made first can be dropped before the others.
    std::optional<DeviceAddress::Parsed> first = DeviceAddress::Parsed::Shared(text);
    const DeviceAddress::Parsed second = DeviceAddress::Parsed::Shared(text);
    const DeviceAddress::Parsed own(text);
    const DeviceAddress::Parsed other = DeviceAddress::Parsed::Shared(WithTarget("CISS:08"));
    // Compares where the strings are stored, not what they say: equal pointers mean one string
    // object is held by both.
    EXPECT_EQ(&first->Text(), &second.Text());
    EXPECT_NE(&own.Text(), &second.Text());
    EXPECT_EQ(WithTarget("CISS:08"), other.Text());
    EXPECT_EQ(7, second.TargetId()[0]);
    // Only second has been read so far, yet first returns a reference to the very same field, so
    // the split made through one serves the other.
    EXPECT_EQ(&first->ControllerPath(), &second.ControllerPath());
    first.reset();
    // With first gone, second alone keeps the text alive, and a newly made shared address must
    // find it and not store another.
    EXPECT_EQ(&second.Text(), &DeviceAddress::Parsed::Shared(text).Text());
    EXPECT_EQ(text, second.Text());

    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 300; ++round) {
                // Six threads pick from four texts, so threads 0 and 4 want the same one in a
                // given round while others drop theirs. For t 5 and round 2 the text is "CISS:03",
                // and its first byte must read 3.
                const std::string mine = WithTarget("CISS:0" + std::to_string((t + round) % 4));
                const DeviceAddress::Parsed held = DeviceAddress::Parsed::Shared(mine);
                DeviceAddress::Parsed copy = held;
                if (copy.Text() != mine || held.TargetId()[0] != (t + round) % 4) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
}

class NodeTest : public sysmodtest::TransportTest {};

TEST_F(NodeTest, OpenAndCloseNode) {
    Fields f = SampleFields();
    Interface::SysMod::Discovery::NodeHandle handle;
    // The last argument asks for read access only; the second open below passes false and gets
    // read and write.
    Interface::SysMod::Discovery::OpenNode(handle, f, true);
    ASSERT_TRUE(Interface::SysMod::Discovery::IsValid(handle));
    EXPECT_EQ("0", handle.protocol);
    EXPECT_EQ(Platform::Access::Read, io.Opens().back().access);
    EXPECT_EQ(f[DeviceAddress::kNodePath], io.Opens().back().path);
    Interface::SysMod::Discovery::CloseNode(handle);
    Interface::SysMod::Discovery::CloseNode(handle);  // second close does nothing
    EXPECT_FALSE(Interface::SysMod::Discovery::IsValid(handle));
    EXPECT_EQ(1u, io.Closes().size());
    EXPECT_EQ(0u, io.OpenHandleCount());

    // The handle is used again with an empty path. The open is still attempted and recorded, the
    // handle is left invalid, and the reason is kept in lastError.
    f[DeviceAddress::kNodePath] = "";
    Interface::SysMod::Discovery::OpenNode(handle, f, false);
    EXPECT_FALSE(Interface::SysMod::Discovery::IsValid(handle));
    EXPECT_EQ(Platform::kErrorPathNotFound, handle.lastError);
    EXPECT_EQ(Platform::Access::ReadWrite, io.Opens().back().access);
    // Closing a handle that never opened must not reach the device layer, so the count of closes
    // stays at 1.
    Interface::SysMod::Discovery::CloseNode(handle);
    EXPECT_EQ(1u, io.Closes().size());
}

}  // namespace
